// The defaults added in their order, present values kept, and every setting's name finding its key.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "settings/setting_table.h"
#include "settings/settings_store.h"
#include "settings/store_contents.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

// The order matters as much as the values: the first test compares the whole list, and the save
// test walks it to build the file text it expects.
const Entries kDefaults = {
    {"GC Address", "192.168.1.32"},
    {"PC Address", "192.168.1.100"},
    {"GC Port", "1190"},
    {"PC Port", "5173"},
    {"Delay", "20"},
    {"Cache", "4"},
    {"Frequency", "16"},
    {"Echo", "1"},
    {"Image Type", "4"},
    {"N64 Rom Name", ""},
};

TEST(DefaultSettingsTest, AddsTheTenDefaultsInOrder) {
  SettingsStore store;
  AddDefaultSettings(store);
  EXPECT_EQ(Contents(store), kDefaults);
}

TEST(DefaultSettingsTest, PresentNamesKeepTheirValues) {
  SettingsStore store;
  ASSERT_TRUE(store.Add("Delay", "7"));
  AddDefaultSettings(store);
  ASSERT_EQ(store.Count(), 10);
  // "Delay" was added before the defaults, so it keeps index 0 and its value 7. The nine other
  // defaults follow it, which gives ten names, not eleven.
  EXPECT_EQ(std::string(store.At(0)->Value()), "7");
  AddDefaultSettings(store);
  EXPECT_EQ(store.Count(), 10);
}

TEST(DefaultSettingsTest, FileLoadedOverDefaultsSavesDefaultsFirst) {
  test::TempDir dir;
  const std::string path = dir.File("settings.ini");
  ASSERT_TRUE(test::WriteFile(path, "[ Debug Mode ]\n1\n\n[ PC Port ]\n6000\n\n"));
  SettingsStore store;
  AddDefaultSettings(store);
  ASSERT_TRUE(store.Load(path.c_str()));
  ASSERT_TRUE(store.Save(path.c_str()));

  std::string expected;
  for (const auto& [name, value] : kDefaults) {
    // "PC Port" keeps its fourth place and takes 6000 from the file. "Debug Mode" is no default,
    // so the load appends it and it is saved last, though the file names it first.
    expected += "[ " + name + " ]\n" + (name == "PC Port" ? "6000" : value) + "\n\n";
  }
  expected += "[ Debug Mode ]\n1\n\n";
  EXPECT_EQ(test::ReadTextFile(path), expected);
}

// A row copied without its name changed would make two keys read one setting.
TEST(SettingTableTest, EveryNameFindsItsOwnKey) {
  for (int32_t key = 0; key <= static_cast<int32_t>(kLastSetting); ++key) {
    const auto setting = static_cast<Setting>(key);
    Setting found = Setting::DebugMode;
    // The result is asserted before the key is compared, because `found` starts as DebugMode and a
    // failed lookup of that very name could otherwise pass.
    ASSERT_TRUE(FindSetting(SettingName(setting), &found)) << SettingName(setting);
    EXPECT_EQ(found, setting) << SettingName(setting);
  }
  EXPECT_FALSE(FindSetting("Empty", nullptr));
}

}  // namespace
}  // namespace tarnwick
