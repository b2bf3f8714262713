// The upload tool's launch through the Windows shell: started in its folder
// with its one parameter, and the caller never waits for it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/program_launch.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// The record that the stand-in writes, once it is there; empty after the
// deadline.
std::string AwaitRecord(const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (fs::exists(path)) {
      return test::ReadFile(path);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return {};
}

TEST(ShellLaunch, RunsTheToolInItsFolderWithItsParameter) {
  test::TempDir dir;
  ASSERT_FALSE(dir.Path().empty());
  const std::string folder = fs::path(dir.Path()).make_preferred().string();
  ASSERT_TRUE(fs::copy_file(STAND_IN_TOOL, fs::path(folder) / "psul.exe"));
  EXPECT_TRUE(MarkExecutable((folder + "\\psul.exe").c_str()));

  ASSERT_EQ(LaunchProgram(folder.c_str(), "psul.exe", "loader.dol"), LaunchResult::Started);
  const std::string record = AwaitRecord(folder + "\\launched.txt");
  ASSERT_FALSE(record.empty()) << "the tool did not run";
  EXPECT_EQ(record, "2|loader.dol|" + folder);
}

TEST(ShellLaunch, AToolThatIsNotThereFails) {
  test::TempDir dir;
  ASSERT_FALSE(dir.Path().empty());
  EXPECT_EQ(LaunchProgram(dir.Path().c_str(), "psul.exe", "loader.dol"), LaunchResult::Failed);
  EXPECT_EQ(LaunchProgram("", "psul.exe", "loader.dol"), LaunchResult::Failed);
  EXPECT_EQ(LaunchProgram(nullptr, "psul.exe", "loader.dol"), LaunchResult::Failed);
}

}  // namespace
}  // namespace tarnwick
