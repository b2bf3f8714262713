// What the settings file load does not take: files that hold no settings,
// which a save then keeps, and address values that are no IPv4 address.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "settings/settings_store.h"
#include "settings/store_contents.h"
#include "support/setting_values.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::IntSetting;
using test::TextSetting;

struct KeptCase {
  const char* label;
  std::string bytes;  // the file that the load finds
  bool viaLink;       // the path loaded and saved is a link to that file
  bool kept;          // the save leaves it as it is
  const char* why;    // the save's reason, when kept
};

void PrintTo(const KeptCase& kept, std::ostream* out) {
  *out << kept.label;
}

constexpr char kNoSettings[] = "it held no settings when it was loaded";

class SettingsKeptFileTest : public ::testing::TestWithParam<KeptCase> {};

// A save never writes over a file with something in it from which the load
// took no setting; once it is moved away, the next save writes a new one.
TEST_P(SettingsKeptFileTest, TheSaveAfterTheLoadKeepsOrReplacesIt) {
  const KeptCase& c = GetParam();
  test::TempDir dir;
  const std::string file = dir.File(c.viaLink ? "notes.txt" : "settings.ini");
  const std::string path = dir.File("settings.ini");
  ASSERT_TRUE(test::WriteFile(file, c.bytes));
  if (c.viaLink) {
    std::error_code error;
    fs::create_symlink(file, path, error);
    if (error) {
      GTEST_SKIP() << "no symbolic link here: " << error.message();
    }
  }
  SettingsStore store;
  AddDefaultSettings(store);
  store.Load(path.c_str());
  store.Set("Delay", "33");
  const std::vector<std::string> names = FolderNames(dir.Path());

  SettingsFileResult result;
  const bool saved = store.Save(path.c_str(), &result);
  if (!c.kept) {
    EXPECT_TRUE(saved) << result.reason;
    SettingsStore loaded;
    ASSERT_TRUE(loaded.Load(file.c_str()));
    EXPECT_EQ(Contents(loaded), Contents(store));
    return;
  }
  EXPECT_FALSE(saved);
  EXPECT_EQ(result.status, SettingsFileStatus::NotSettings);
  const std::string target = fs::canonical(file).string();
  EXPECT_EQ(result.reason,
            "not saving settings over \"" + (c.viaLink ? target : path) + "\"" +
                (c.viaLink ? " (where the link \"" + path + "\" leads)" : std::string()) + ": " +
                c.why +
                ", so it is kept as it is; move it away, and the next save writes a new settings "
                "file there");
  EXPECT_EQ(test::ReadFile(file), c.bytes);
  EXPECT_EQ(FolderNames(dir.Path()), names);

  // Moved away, it stays as it was, and the save writes a new file.
  const std::string away = dir.File("away.txt");
  fs::rename(file, away);
  if (c.viaLink) {
    fs::remove(path);
  }
  ASSERT_TRUE(store.Save(path.c_str(), &result)) << result.reason;
  EXPECT_EQ(IntSetting(store, "Delay"), 33);
  SettingsStore loaded;
  ASSERT_TRUE(loaded.Load(path.c_str()));
  EXPECT_EQ(Contents(loaded), Contents(store));
  EXPECT_EQ(test::ReadFile(away), c.bytes);
}

const std::string kOverTheBound = "[ Delay ]\n5\n" + std::string(kSettingsFileMaxBytes, '\n');

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsKeptFileTest,
    ::testing::Values(KeptCase{"TextFile", "Shopping\nmilk, bread\n", false, true, kNoSettings},
                      KeptCase{"LinkToATextFile", "Dear diary,\nto do today\n", true, true,
                               kNoSettings},
                      KeptCase{"TextWithoutALineFeed", "notes", false, true, kNoSettings},
                      KeptCase{"AnotherProgramsSettings", "[General]\nvolume=3\n\n[View]\nzoom=2\n",
                               false, true, kNoSettings},
                      KeptCase{"OverTheBound", kOverTheBound, false, true,
                               "it was too large to be read as settings"},
                      KeptCase{"EmptyFile", "", false, false, ""},
                      KeptCase{"BlankLinesOnly", "\n \n\t\r\n", false, false, ""},
                      KeptCase{"ASettingsFile", "[ Delay ]\n5\n\n", false, false, ""},
                      KeptCase{"ALinkToASettingsFile", "[ Delay ]\n5\n\n", true, false, ""},
                      KeptCase{"AHeaderWithoutItsValue", "[ PC Port ]\n", false, false, ""}),
    [](const ::testing::TestParamInfo<KeptCase>& param) { return std::string(param.param.label); });

// A file that held no settings, loaded again after it became a settings
// file, may be saved over.
TEST(SettingsKeptFile, ALaterLoadOfSettingsFromItLetsTheSaveReplaceIt) {
  test::TempDir dir;
  const std::string path = dir.File("settings.ini");
  ASSERT_TRUE(test::WriteFile(path, "some text\n"));
  SettingsStore store;
  AddDefaultSettings(store);
  ASSERT_TRUE(store.Load(path.c_str()));
  ASSERT_TRUE(test::WriteFile(path, "[ Delay ]\n5\n\n"));
  ASSERT_TRUE(store.Load(path.c_str()));
  EXPECT_TRUE(store.Save(path.c_str()));
}

struct AddressValueCase {
  const char* setting;
  const char* value;  // the line in the file
  bool taken;
};

// An address setting takes from the file only an IPv4 address; any other
// value leaves the default, with a line that names the setting and the file.
TEST(SettingsFileAddresses, OnlyIpv4AddressesAreTakenAndTheRestIsTold) {
  const AddressValueCase cases[] = {
      {"GC Address", "10.0.0.7", true},       {"GC Address", "192.168.001.032", true},
      {"PC Address", "127.0.0.010", true},    {"GC Address", "127.0.0.257", false},
      {"GC Address", "999.1.1.1", false},     {"PC Address", "1.2.3.4 junk", false},
      {"PC Address", "0x7F.0.0.1", false},    {"GC Address", "192.168.1", false},
      {"GC Address", "console.local", false},
  };
  test::TempDir dir;
  const std::string path = dir.File("settings.ini");
  for (const AddressValueCase& c : cases) {
    SCOPED_TRACE(c.value);
    ASSERT_TRUE(test::WriteFile(
        path, std::string("[ ") + c.setting + " ]\n" + c.value + "\n\n[ Delay ]\n5\n\n"));
    SettingsStore store;
    AddDefaultSettings(store);
    const std::string before = TextSetting(store, c.setting);
    SettingsFileResult result;
    ASSERT_TRUE(store.Load(path.c_str(), &result));
    EXPECT_EQ(result.status, SettingsFileStatus::Ok);
    // The rest of the file is taken either way.
    EXPECT_EQ(IntSetting(store, "Delay"), 5);
    if (c.taken) {
      EXPECT_EQ(TextSetting(store, c.setting), c.value);
      EXPECT_TRUE(result.warnings.empty());
      continue;
    }
    EXPECT_EQ(TextSetting(store, c.setting), before);
    EXPECT_EQ(
        result.warnings,
        std::vector<std::string>{
            std::string("\"") + c.setting + "\" in settings file \"" + path + "\" is \"" + c.value +
            "\", which is not an IPv4 address (four numbers from 0 to 255 with dots "
            "between, such as 192.168.1.32); using " +
            before + " instead"});
    // A settings file all the same: the save writes the kept value.
    ASSERT_TRUE(store.Save(path.c_str()));
    SettingsStore saved;
    ASSERT_TRUE(saved.Load(path.c_str()));
    EXPECT_EQ(TextSetting(saved, c.setting), before);
  }
}

}  // namespace
}  // namespace tarnwick
