// Deployment with the real launch on Linux: a shell script stands in for
// the tool, and a Windows tool needs wine.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "control/launch_helpers.h"
#include "control/loader_deployment_fixture.h"
#include "platform/program_launch.h"

namespace tarnwick::test {
namespace {

TEST_F(LoaderDeploymentTest, TheWrittenToolRunsInTheFolderWithTheLoadersName) {
  tool = RecordingScript(false);
  ASSERT_TRUE(DeployLoaderTo(directory.c_str(), Payloads(), LaunchProgram, log)) << log.Text();
  ASSERT_TRUE(WaitUntil([&] { return Exists(directory + "recorded"); }));
  EXPECT_EQ(ReadFile(directory + "record.txt"),
            "1\nloader.dol\n" + std::filesystem::canonical(dir.Path()).string() + "\n");
  EXPECT_EQ(ReadFile(directory + "loader.dol"), loader);
  EXPECT_TRUE(WaitUntil([] { return ChildStates().empty(); }));
  EXPECT_EQ(log.Text(), SentLine(directory));
}

TEST_F(LoaderDeploymentTest, WindowsToolWithoutWineIsTold) {
  TempDir emptyBin;
  const ScopedPath path(emptyBin.Path());
  EXPECT_FALSE(DeployLoaderTo(directory.c_str(), Payloads(), LaunchProgram, log));
  EXPECT_EQ(log.Text(),
            "Cannot run psul.exe here: it is a Windows program and wine is not on the PATH, "
            "loader not sent\n");
  EXPECT_TRUE(ChildStates().empty());
}

}  // namespace
}  // namespace tarnwick::test
