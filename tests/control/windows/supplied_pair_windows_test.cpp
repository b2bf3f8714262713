// A pair supplied at run time is launched only when it is the user's own, as
// far as Windows tells: a folder or a link in the place of a file is refused.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "control/loader_deployment_fixture.h"

namespace tarnwick::test {
namespace {

namespace fs = std::filesystem;

TEST_F(LoaderDeploymentTest, ASuppliedPairIsLaunchedOnlyWhenItIsTheUsersOwn) {
  TempDir keys;
  const std::string key = fs::path(keys.File("key")).make_preferred().string();
  ASSERT_TRUE(WriteFile(key, "private"));
  struct Case {
    const char* name;
    // Turns the pair of the case's folder into the case; false where this
    // system cannot make it.
    std::function<bool(const std::string& path)> make;
    std::string line;  // {F} stands for the folder; empty when the pair is launched
  };
  const Case cases[] = {
      {"own files", [](const std::string&) { return true; }, ""},
      {"psul.exe a folder",
       [](const std::string& path) { return fs::remove(path) && fs::create_directory(path); },
       "psul.exe in {F} is not a regular file, loader not sent: put the file itself there\n"},
      // Wine makes no links: there the case is passed over.
      {"psul.exe a symbolic link",
       [&](const std::string& path) {
         constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
         const DWORD attributes =
             fs::remove(path) && CreateSymbolicLinkA(path.c_str(), key.c_str(), kUnprivileged)
                 ? GetFileAttributesA(path.c_str())
                 : INVALID_FILE_ATTRIBUTES;
         return attributes != INVALID_FILE_ATTRIBUTES &&
                (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
       },
       "psul.exe in {F} is a symbolic link, loader not sent: put the file itself there\n"},
  };
  std::vector<std::string> skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir pair;
    const std::string folder = pair.Folder();
    ASSERT_TRUE(WriteFile(folder + "loader.dol", loader));
    ASSERT_TRUE(WriteFile(folder + "psul.exe", tool));
    if (!c.make(fs::path(folder + "psul.exe").make_preferred().string())) {
      skipped.push_back(c.name);
      continue;
    }
    log.Reset();
    calls.clear();
    const bool started =
        DeployLoaderTo(directory.c_str(), {}, Recorder(LaunchResult::Started), log, {folder});
    std::string line = c.line;
    for (size_t at = line.find("{F}"); at != std::string::npos; at = line.find("{F}", at)) {
      line.replace(at, 3, folder);
    }
    EXPECT_EQ(started, line.empty());
    EXPECT_EQ(calls.size(), line.empty() ? 1u : 0u);
    EXPECT_EQ(log.Text(), line.empty() ? SentLine(folder) : line);
  }
  if (!skipped.empty()) {
    GTEST_SKIP() << "the case \"" << skipped.front()
                 << "\" was not checked: this system could not make it (Wine makes no links)";
  }
}

}  // namespace
}  // namespace tarnwick::test
