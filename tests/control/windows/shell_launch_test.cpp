// The upload tool's launch through the Windows shell: started in its folder
// with its one parameter, and the caller never waits for it; and the whole
// deployment with it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "control/loader_deployment_fixture.h"
#include "platform/program_launch.h"
#include "support/temp_dir.h"

namespace tarnwick::test {
namespace {

namespace fs = std::filesystem;

// The record that the stand-in writes, once it is there; empty after the
// deadline.
std::string AwaitRecord(const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (fs::exists(path)) {
      return ReadFile(path);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return {};
}

TEST(ShellLaunch, RunsTheToolInItsFolderWithItsParameter) {
  TempDir dir;
  ASSERT_FALSE(dir.Path().empty());
  const std::string folder = fs::path(dir.Path()).make_preferred().string();
  ASSERT_TRUE(fs::copy_file(STAND_IN_TOOL, fs::path(folder) / "psul.exe"));

  ASSERT_EQ(LaunchProgram(folder.c_str(), "psul.exe", "loader.dol"), LaunchResult::Started);
  const std::string record = AwaitRecord(folder + "\\launched.txt");
  ASSERT_FALSE(record.empty()) << "the tool did not run";
  EXPECT_EQ(record, "2|loader.dol|" + folder);
}

TEST(ShellLaunch, AToolThatIsNotThereFails) {
  TempDir dir;
  ASSERT_FALSE(dir.Path().empty());
  EXPECT_EQ(LaunchProgram(dir.Path().c_str(), "psul.exe", "loader.dol"), LaunchResult::Failed);
  EXPECT_EQ(LaunchProgram("", "psul.exe", "loader.dol"), LaunchResult::Failed);
  EXPECT_EQ(LaunchProgram(nullptr, "psul.exe", "loader.dol"), LaunchResult::Failed);
}

// The written tool is the one that runs, in the folder, with the loader's name.
TEST_F(LoaderDeploymentTest, TheWrittenToolRunsThroughTheShell) {
  tool = ReadFile(STAND_IN_TOOL);
  ASSERT_FALSE(tool.empty());
  ASSERT_TRUE(DeployLoaderTo(directory.c_str(), Payloads(), LaunchProgram, log)) << log.Text();
  const std::string record = AwaitRecord(directory + "launched.txt");
  ASSERT_FALSE(record.empty()) << "the tool did not run";
  const std::string prefix = "2|loader.dol|";
  ASSERT_EQ(record.substr(0, prefix.size()), prefix);
  EXPECT_TRUE(fs::equivalent(record.substr(prefix.size()), dir.Path()));
  EXPECT_EQ(ReadFile(directory + "loader.dol"), loader);
  EXPECT_EQ(log.Text(), SentLine(directory));
}

}  // namespace
}  // namespace tarnwick::test
