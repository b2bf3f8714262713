// A pair supplied at run time is launched only when no other user could have
// put it there or changed it: owners, modes, links and folders on Linux.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "control/loader_deployment_fixture.h"

namespace tarnwick::test {
namespace {

constexpr uid_t kOtherUser = 65534;  // "nobody"

int ModeOf(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? static_cast<int>(status.st_mode & 07777) : -1;
}

TEST_F(LoaderDeploymentTest, ASuppliedPairIsLaunchedOnlyWhenNoOtherUserCouldHaveChangedIt) {
  TempDir keys;
  const std::string key = keys.File("key");
  ASSERT_TRUE(WriteFile(key, "private"));
  ASSERT_EQ(chmod(key.c_str(), 0600), 0);

  struct Case {
    const char* name;
    bool needsRoot;  // a file or folder of another user is made with chown
    // Turns the pair of the case's folder (0755, both files 0644) into the case.
    std::function<bool(const std::string& folder)> make;
    std::string line;  // {F} stands for the folder; empty when the pair is launched
    int toolMode;      // of psul.exe afterwards (what it links to); -1 when not told
  };
  const auto chmodFile = [](const char* name, mode_t mode) {
    return [=](const std::string& folder) { return chmod((folder + name).c_str(), mode) == 0; };
  };
  const auto chmodFolder = [](mode_t mode) {
    return [=](const std::string& folder) { return chmod(folder.c_str(), mode) == 0; };
  };
  // psul.exe removed and `make` given its path to put something else there.
  const auto replaceTool = [](const std::function<bool(const std::string&)>& make) {
    return [=](const std::string& folder) {
      const std::string path = folder + "psul.exe";
      return unlink(path.c_str()) == 0 && make(path);
    };
  };
  const std::string ownFolder =
      ", loader not sent: move the pair to a folder that only you can write\n";
  const Case cases[] = {
      {"own files 0644 in an own 0755 folder", false, [](const std::string&) { return true; }, "",
       0755},
      {"psul.exe writable by its group", false, chmodFile("psul.exe", 0664),
       "psul.exe in {F} can be changed by its group (mode 0664), loader not sent: chmod go-w "
       "{F}psul.exe\n",
       0664},
      {"loader.dol writable by every user", false, chmodFile("loader.dol", 0646),
       "loader.dol in {F} can be changed by every user (mode 0646), loader not sent: chmod go-w "
       "{F}loader.dol\n",
       0644},
      {"psul.exe a link to a private file", false, replaceTool([&](const std::string& path) {
         return symlink(key.c_str(), path.c_str()) == 0;
       }),
       "psul.exe in {F} is a symbolic link, loader not sent: put the file itself there\n", 0600},
      {"psul.exe a FIFO", false,
       replaceTool([](const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }),
       "psul.exe in {F} is not a regular file, loader not sent: put the file itself there\n", -1},
      {"loader.dol a folder", false,
       [](const std::string& folder) {
         const std::string path = folder + "loader.dol";
         return unlink(path.c_str()) == 0 && mkdir(path.c_str(), 0755) == 0;
       },
       "loader.dol in {F} is not a regular file, loader not sent: put the file itself there\n",
       0644},
      {"a sticky folder that every user may write", false, chmodFolder(01777),
       "The folder {F} holding loader.dol and psul.exe can be written by every user (mode 1777)" +
           ownFolder,
       0644},
      {"a folder writable by its group", false, chmodFolder(0775),
       "The folder {F} holding loader.dol and psul.exe can be written by its group (mode 0775), "
       "loader not sent: chmod go-w {F}, or move the pair to a folder that only you can write\n",
       0644},
      {"psul.exe of another user", true,
       [](const std::string& folder) {
         return chown((folder + "psul.exe").c_str(), kOtherUser, kOtherUser) == 0;
       },
       "psul.exe in {F} is owned by user 65534, not by you, loader not sent: remove it, or put a "
       "copy of your own there\n",
       0644},
      {"a folder of another user", true,
       [](const std::string& folder) { return chown(folder.c_str(), kOtherUser, kOtherUser) == 0; },
       "The folder {F} holding loader.dol and psul.exe is owned by user 65534, not by you" +
           ownFolder,
       0644},
  };
  bool skipped = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && geteuid() != 0) {
      skipped = true;
      continue;
    }
    TempDir pair;
    const std::string folder = pair.Folder();
    ASSERT_EQ(chmod(pair.Path().c_str(), 0755), 0);
    ASSERT_TRUE(WriteFile(folder + "loader.dol", loader));
    ASSERT_TRUE(WriteFile(folder + "psul.exe", tool));
    ASSERT_EQ(chmod((folder + "loader.dol").c_str(), 0644), 0);
    ASSERT_EQ(chmod((folder + "psul.exe").c_str(), 0644), 0);
    ASSERT_TRUE(c.make(folder));
    log.Reset();
    calls.clear();

    const bool started =
        DeployLoaderTo(directory.c_str(), {}, Recorder(LaunchResult::Started), log, {folder});
    if (c.line.empty()) {
      EXPECT_TRUE(started);
      EXPECT_EQ(calls, (std::vector<LaunchCall>{{folder, "psul.exe", "loader.dol"}}));
      EXPECT_EQ(log.Text(), SentLine(folder));
    } else {
      EXPECT_FALSE(started);
      EXPECT_TRUE(calls.empty());
      // The line names the file in its folder, or the folder, and what to change.
      std::string line = c.line;
      for (size_t at = line.find("{F}"); at != std::string::npos; at = line.find("{F}", at)) {
        line.replace(at, 3, folder);
      }
      EXPECT_EQ(log.Text(), line);
      EXPECT_EQ(log.Failures(), line);
    }
    if (c.toolMode >= 0) {
      EXPECT_EQ(ModeOf(folder + "psul.exe"), c.toolMode);
    }
  }
  EXPECT_EQ(ModeOf(key), 0600);
  if (skipped) {
    GTEST_SKIP() << "the cases of a file and a folder owned by another user need root (they "
                    "chown to user 65534): run as root to check them";
  }
}

// Built-in files are written only where no other user can swap them before
// the tool starts, never through a link nor into another user's file.
TEST_F(LoaderDeploymentTest, BuiltInFilesAreWrittenOnlyAsTheUsersOwnFiles) {
  TempDir keys;
  const std::string key = keys.File("key");
  ASSERT_TRUE(WriteFile(key, "private"));
  ASSERT_EQ(chmod(key.c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::function<bool(const std::string& folder)> make;
    std::string line;    // {F} stands for the folder
    bool loaderWritten;  // loader.dol goes first, before psul.exe is refused
  };
  const Case cases[] = {
      {"a folder every user can write",
       [](const std::string& folder) { return chmod(folder.c_str(), 01777) == 0; },
       "The folder {F} for loader.dol and psul.exe can be written by every user (mode 1777), "
       "loader not sent: keep the settings in a folder that only you can write\n",
       false},
      {"psul.exe a link",
       [&](const std::string& folder) {
         return symlink(key.c_str(), (folder + "psul.exe").c_str()) == 0;
       },
       "Error writing {F}psul.exe (it is a symbolic link), loader not sent\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.Reset();
    TempDir place;
    const std::string folder = place.Path() + "/";
    ASSERT_TRUE(c.make(folder));
    EXPECT_FALSE(DeployLoaderTo(folder.c_str(), Payloads(), Recorder(LaunchResult::Started), log));
    std::string line = c.line;
    line.replace(line.find("{F}"), 3, folder);
    EXPECT_EQ(log.Failures(), line);
    EXPECT_EQ(ModeOf(folder + "loader.dol") >= 0, c.loaderWritten);
  }
  EXPECT_TRUE(calls.empty());
  // What the link led to is as it was.
  EXPECT_EQ(ModeOf(key), 0600);
  EXPECT_EQ(ReadFile(key), "private");
}

}  // namespace
}  // namespace tarnwick::test
