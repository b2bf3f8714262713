// Writing the two payloads next to the program and starting the upload tool,
// with stand-in payloads in a folder of the test's own.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "control/loader_deployment_fixture.h"
#include "support/system_fixtures.h"

namespace tarnwick::test {
namespace {

TEST_F(LoaderDeploymentTest, WritesBothFilesWholeAndStartsTheToolByItsBareName) {
  EXPECT_TRUE(DeployLoaderTo(directory.c_str(), Payloads(), Recorder(LaunchResult::Started), log));
  EXPECT_EQ(ReadFile(directory + "loader.dol"), loader);
  EXPECT_EQ(ReadFile(directory + "psul.exe"), tool);
  EXPECT_TRUE(IsRunnableFile(directory + "psul.exe"));
  EXPECT_EQ(calls, (std::vector<LaunchCall>{{directory, "psul.exe", "loader.dol"}}));
  // Said as a line of its own, not as a failure.
  EXPECT_EQ(log.Text(), SentLine(directory));
  EXPECT_EQ(log.Failures(), "");
}

TEST_F(LoaderDeploymentTest, EachDeploymentReplacesBothFiles) {
  // Longer files from before: what is left of them past the new end shows.
  ASSERT_TRUE(WriteFile(directory + "loader.dol", PatternText(90000, 7)));
  ASSERT_TRUE(WriteFile(directory + "psul.exe", PatternText(9000, 8)));
  ASSERT_TRUE(DeployLoaderTo(directory.c_str(), Payloads(), Recorder(LaunchResult::Started), log));
  EXPECT_EQ(ReadFile(directory + "loader.dol"), loader);
  EXPECT_EQ(ReadFile(directory + "psul.exe"), tool);

  loader = PatternText(1200, 3);
  tool = "MZ" + PatternText(10, 4);
  ASSERT_TRUE(DeployLoaderTo(directory.c_str(), Payloads(), Recorder(LaunchResult::Started), log));
  EXPECT_EQ(ReadFile(directory + "loader.dol"), loader);
  EXPECT_EQ(ReadFile(directory + "psul.exe"), tool);
  EXPECT_EQ(calls.size(), 2u);
}

TEST_F(LoaderDeploymentTest, MissingPayloadsAreToldAndNothingIsWritten) {
  struct Case {
    bool loaderThere;
    bool toolThere;
    std::string line;
  };
  const Case cases[] = {
      {false, true, NotCarriedLine("loader.dol")},
      {true, false, NotCarriedLine("psul.exe")},
      {false, false, NotCarriedLine("psul.exe and loader.dol")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    log.Reset();
    LoaderPayloads payloads = Payloads();
    if (!c.loaderThere) {
      payloads.loader = {};
    }
    if (!c.toolThere) {
      payloads.uploadTool = {};
    }
    EXPECT_FALSE(DeployLoaderTo(directory.c_str(), payloads, Recorder(LaunchResult::Started), log));
    EXPECT_EQ(log.Text(), c.line);
    EXPECT_EQ(log.Failures(), c.line);
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
  }
  EXPECT_TRUE(calls.empty());
}

// Without payloads built in, the pair the user put in a folder is launched
// there, from the first folder that holds both; a folder with one of them is
// passed over, and none at all names the first folder.
TEST_F(LoaderDeploymentTest, APairSuppliedAtRunTimeIsLaunchedWhereItIs) {
  TempDir first;
  TempDir second;
  WriteFile(first.File("loader.dol"), loader);  // without its tool
  WriteFile(second.File("loader.dol"), loader);
  WriteFile(second.File("psul.exe"), tool);
  // Writable by their owner alone whatever the umask, as a pair must be.
  using std::filesystem::perms;
  const perms readable = perms::owner_read | perms::group_read | perms::others_read;
  std::filesystem::permissions(second.Path(), readable | perms::owner_all);
  std::filesystem::permissions(second.File("loader.dol"), readable | perms::owner_write);
  std::filesystem::permissions(second.File("psul.exe"), readable | perms::owner_write);
  struct Case {
    const char* name;
    std::vector<std::string> folders;
    bool started;
    std::vector<LaunchCall> calls;
    std::string log;
  };
  const Case cases[] = {
      {"the second holds both",
       {first.Folder(), second.Folder()},
       true,
       {{second.Folder(), "psul.exe", "loader.dol"}},
       SentLine(second.Folder())},
      {"neither holds both",
       {first.Folder()},
       false,
       {},
       NotCarriedLine("psul.exe and loader.dol", first.Folder())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.Reset();
    calls.clear();
    EXPECT_EQ(
        DeployLoaderTo(directory.c_str(), {}, Recorder(LaunchResult::Started), log, c.folders),
        c.started);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(log.Text(), c.log);
    // Nothing is copied into the payloads folder.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
  }
}

TEST_F(LoaderDeploymentTest, FilesThatCannotBeWrittenAreToldAndNothingIsStarted) {
  struct Case {
    const char* name;
    std::string folder;   // deployed into
    std::string blocked;  // made a folder first, so that no file can be written there
    std::string path;     // the file the line names
  };
  const Case cases[] = {
      {"no such folder", directory + "absent/", "", directory + "absent/loader.dol"},
      {"loader.dol blocked", directory, directory + "loader.dol", directory + "loader.dol"},
      {"psul.exe blocked", directory, directory + "psul.exe", directory + "psul.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.Reset();
    std::filesystem::remove_all(directory + "loader.dol");
    std::filesystem::remove_all(directory + "psul.exe");
    if (!c.blocked.empty()) {
      ASSERT_TRUE(std::filesystem::create_directory(c.blocked));
    }
    EXPECT_FALSE(
        DeployLoaderTo(c.folder.c_str(), Payloads(), Recorder(LaunchResult::Started), log));
    // One line: the file, the system's reason in brackets, and that nothing was sent.
    const std::string head = "Error writing " + c.path + " (";
    const std::string tail = "), loader not sent\n";
    const std::string line = log.Failures();
    EXPECT_EQ(log.Text(), line);
    ASSERT_GT(line.size(), head.size() + tail.size()) << line;
    EXPECT_EQ(line.substr(0, head.size()), head);
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
  }
  EXPECT_TRUE(calls.empty());
}

TEST_F(LoaderDeploymentTest, LaunchFailuresAreTold) {
  struct Case {
    LaunchResult result;
    std::string line;
  };
  const Case cases[] = {
      {LaunchResult::Failed, "Error launching psul.exe in " + directory + ", loader not sent\n"},
      {LaunchResult::NoWindowsRunner,
       "Cannot run psul.exe here: it is a Windows program and wine is not on the PATH, loader "
       "not sent\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    log.Reset();
    EXPECT_FALSE(DeployLoaderTo(directory.c_str(), Payloads(), Recorder(c.result), log));
    EXPECT_EQ(log.Text(), c.line);
    EXPECT_EQ(log.Failures(), c.line);
    // The files were written all the same.
    EXPECT_EQ(ReadFile(directory + "psul.exe"), tool);
  }
}

TEST(LoaderDeployment, WithoutBuiltInPayloadsItSaysSoAndWritesNothing) {
  ResourceBytes bytes;
  if (FindResource(LoaderResourceId, &bytes) || FindResource(UploadToolResourceId, &bytes)) {
    GTEST_SKIP() << "payloads are built in: the real deployment would send the loader";
  }
  TempDir folder;
  const std::string loaderFile = folder.File("loader.dol");
  const std::string toolFile = folder.File("psul.exe");

  RecordingSink log;
  DeployLoader(folder.Folder(), log);
  EXPECT_EQ(log.Text(), NotCarriedLine("psul.exe and loader.dol"));
  EXPECT_FALSE(Exists(loaderFile));
  EXPECT_FALSE(Exists(toolFile));
}

// A payloads folder that could not be had: nothing is written or launched,
// whether or not payloads are built in.
TEST(LoaderDeployment, WithoutAFolderNothingIsWrittenOrLaunched) {
  RecordingSink log;
  DeployLoader("", log);
  EXPECT_EQ(log.Text(), "");
}

}  // namespace
}  // namespace tarnwick::test
