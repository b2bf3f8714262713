// Saves cut short: killed at random moments they leave one whole version of
// the file, and nothing of theirs stays beside it after the next save.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "settings/settings_store.h"
#include "settings/store_contents.h"
#include "support/system_fixtures.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

// A process number that no process has: beyond Linux's largest, and odd, which
// no Windows process number is.
constexpr char kGoneProcess[] = "2147483645";

TEST(SettingsSaveKilled, TheFileIsAlwaysWholeAndNothingStaysBesideIt) {
  constexpr int kKills = 40;
  test::TempDir dir;
  const std::string path = dir.File("settings.ini");
  SettingsStore small;
  small.Add("Delay", "20");
  SettingsStore large;
  for (int i = 0; i < 2000; ++i) {
    large.AddInt(("Setting " + std::to_string(i)).c_str(), i);
  }
  ASSERT_TRUE(large.Save(path.c_str()));
  const std::string largeBytes = test::ReadFile(path);
  ASSERT_TRUE(small.Save(path.c_str()));
  const std::string smallBytes = test::ReadFile(path);

  // The seed is fixed, so every run kills at the same moments.
  std::mt19937 random(23);
  std::uniform_int_distribution<int> moment(0, 8000);
  for (int kill = 0; kill < kKills; ++kill) {
    const bool ran = test::RunAndKillAfter(
        [&] {
          for (int save = 0;; ++save) {
            (save % 2 == 0 ? large : small).Save(path.c_str());
          }
        },
        moment(random));
    if (!ran) {
      GTEST_SKIP() << "this system cannot copy a process";
    }
    const std::string bytes = test::ReadFile(path);
    ASSERT_TRUE(bytes == smallBytes || bytes == largeBytes)
        << "after kill " << kill << ": " << bytes.size() << " bytes";
  }
  // A kill between a new file's naming and its rename may leave that name
  // until the next save, which removes it.
  const size_t left = FolderNames(dir.Path()).size() - 1;
  RecordProperty("names left by the kills", static_cast<int>(left));
  ASSERT_TRUE(small.Save(path.c_str()));
  EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"settings.ini"});
  EXPECT_EQ(test::ReadFile(path), smallBytes);
}

// What a save removes beside the file: the names that saves of processes
// no longer running left, and nothing else.
TEST(SettingsSaveKilled, ASaveRemovesOnlyWhatEndedProcessesLeft) {
  test::TempDir dir;
  const std::string path = dir.File("settings.ini");
  const std::string own = std::to_string(test::OwnProcessId());
  const std::vector<std::string> stale = {
      std::string("settings.ini.tmp-") + kGoneProcess + "-0",
      std::string("settings.ini.tmp-") + kGoneProcess + "-17",
      "settings.ini.tmp-0-3",
  };
  const std::vector<std::string> kept = {
      "other.ini.tmp-" + std::string(kGoneProcess) + "-0",  // another file's
      "settings.ini.tmp-" + own + "-999",                   // a save of this process
      "settings.ini.tmp-" + std::string(kGoneProcess),      // not of the form
      "settings.ini.tmp-" + std::string(kGoneProcess) + "-1x",
      "settings.ini.tmp-" + std::string(kGoneProcess) + "-",
      "settings.ini.tmp--1",
      "settings.ini.bak",
  };
  for (const auto* names : {&stale, &kept}) {
    for (const std::string& name : *names) {
      ASSERT_TRUE(test::WriteFile(dir.File(name), "left\n"));
    }
  }
  SettingsStore store;
  store.Add("Delay", "20");
  ASSERT_TRUE(store.Save(path.c_str()));
  std::vector<std::string> expected = kept;
  expected.push_back("settings.ini");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FolderNames(dir.Path()), expected);
}

}  // namespace
}  // namespace tarnwick
