// The one check of a setting's value, by the kind its row gives, and the store's typed access.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "settings/setting_check.h"
#include "settings/setting_table.h"
#include "settings/settings_store.h"

namespace tarnwick::test {
namespace {

TEST(SettingCheck, EachKindTakesItsValuesAndRefusesOthersWithOneLine) {
  struct Case {
    Setting setting;
    std::string value;
    const char* message;  // null: taken
  };
  const std::string longest(static_cast<size_t>(kLongestPathSetting), 'p');
  const Case cases[] = {
      // Numbers within the row's range.
      {Setting::Delay, "0", nullptr},
      {Setting::Delay, "1000", nullptr},
      {Setting::Delay, "1001", "Delay must be between 0 and 1000"},
      {Setting::Delay, "-1", "Delay must be between 0 and 1000"},
      {Setting::Delay, "0x10", "\"Delay\" needs a whole number, not \"0x10\""},
      {Setting::PcPort, "65536", "Port must be between 0 and 65535"},
      {Setting::AutoPaceCeiling, "15", "Auto Pace Ceiling must be between 16 and 102400"},
      {Setting::Cache, "", "\"Cache\" needs a whole number, not \"\""},
      // Flags: 0 or 1 where the row has bounds; any number read as on or off elsewhere.
      {Setting::EvenPacing, "1", nullptr},
      {Setting::EvenPacing, "2", "Even Pacing must be between 0 and 1"},
      {Setting::Echo, "2", nullptr},
      {Setting::DebugMode, "yes", nullptr},
      // Addresses as the server reads them.
      {Setting::GcAddress, "10.0.0.2", nullptr},
      {Setting::PcAddress, "10.0.0.256",
       "\"PC Address\" needs an IPv4 address such as 192.168.1.32, not \"10.0.0.256\""},
      // The image types that a start serves.
      {Setting::ImageType, "4", nullptr},
      {Setting::ImageType, "1",
       "\"Image Type\" is 0 (image file), 2 (drive through ASPI), 3 (drive through SCSI "
       "pass-through) or 4 (rom disc), not \"1\""},
      // Paths that a start can open.
      {Setting::N64RomName, longest, nullptr},
      {Setting::SptiDrive, longest + "p",
       "\"Spti Drive\" is 1024 characters long; at most 1023 can be opened: give a shorter "
       "path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(SettingName(c.setting)) + " = " + c.value.substr(0, 20));
    const SettingCheck check = CheckSettingValue(c.setting, c.value);
    EXPECT_EQ(check.ok, c.message == nullptr);
    EXPECT_EQ(check.message, c.message == nullptr ? "" : c.message);
    // The check by name gives the same answer.
    std::string error;
    EXPECT_EQ(CheckSetting(SettingName(c.setting), c.value, &error), check.ok);
    EXPECT_EQ(error, check.message);
  }
}

TEST(SettingCheck, AnUnknownNameIsRefusedWithTheKnownOnes) {
  std::string error;
  EXPECT_FALSE(CheckSetting("Dealy", "20", &error));
  EXPECT_EQ(error.rfind("unknown setting \"Dealy\"; the settings are \"GC Address\", ", 0), 0u)
      << error;
  EXPECT_NE(error.find("\"Auto Pace Ceiling\""), std::string::npos) << error;
}

// Every default passes its own check, and every row's kind fits its range.
TEST(SettingCheck, EveryDefaultIsTaken) {
  for (int32_t key = 0; key <= static_cast<int32_t>(kLastSetting); ++key) {
    const auto setting = static_cast<Setting>(key);
    SCOPED_TRACE(SettingName(setting));
    if (SettingDefault(setting) != nullptr) {
      EXPECT_TRUE(CheckSettingValue(setting, SettingDefault(setting)).ok);
    }
    EXPECT_EQ(SettingRangeOf(setting) != nullptr,
              SettingKindOf(setting) == SettingKind::Range ||
                  (SettingKindOf(setting) == SettingKind::Flag && SettingRangeOf(setting)));
  }
}

TEST(TypedSettings, ReadAndWriteByKey) {
  SettingsStore store;
  EXPECT_FALSE(store.Has(Setting::Delay));
  EXPECT_EQ(store.Int(Setting::Delay), 0);
  EXPECT_EQ(store.Int(Setting::AutoPaceCeiling, kUnsetAutoPaceCeiling), kUnsetAutoPaceCeiling);
  EXPECT_EQ(store.Text(Setting::N64RomName), "");
  uint32_t address = 7;
  EXPECT_FALSE(store.Address(Setting::GcAddress, &address));
  EXPECT_EQ(address, 0u);

  EXPECT_TRUE(store.SetInt(Setting::Delay, 12));
  EXPECT_TRUE(store.Set(Setting::GcAddress, "10.0.0.2"));
  EXPECT_TRUE(store.Set(Setting::PcAddress, "here"));
  const std::string path(2000, 'r');
  EXPECT_TRUE(store.Set(Setting::N64RomName, path.c_str()));
  EXPECT_TRUE(store.Has(Setting::Delay));
  EXPECT_EQ(store.Int(Setting::Delay), 12);
  EXPECT_TRUE(store.Contains("Delay"));
  EXPECT_TRUE(store.Address(Setting::GcAddress, &address));
  EXPECT_EQ(address, 0x0A000002u);
  EXPECT_FALSE(store.Address(Setting::PcAddress, &address));
  // The whole text, however long.
  EXPECT_EQ(store.Text(Setting::N64RomName), path);
}

}  // namespace
}  // namespace tarnwick::test
