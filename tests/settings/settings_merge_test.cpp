// A save to the file that was loaded, after the file was edited meanwhile:
// what the program changed is written, the rest of the file as it is now.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "settings/settings_store.h"
#include "support/setting_values.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

// One setting in the file's form.
std::string Block(const std::string& name, const std::string& value) {
  return "[ " + name + " ]\n" + value + "\n\n";
}

// The file that the cases load, with a setting the program does not know.
const std::string kLoaded = Block("GC Address", "127.0.0.1") + Block("PC Port", "5173") +
                            Block("Delay", "0") + Block("Theme", "dark");

struct MergeCase {
  const char* label;
  std::optional<std::string> loaded;                         // the file at the load; none: missing
  std::vector<std::pair<const char*, const char*>> changes;  // by the program
  std::optional<std::string> edited;                         // the file at the save; none: deleted
  std::string saved;                                         // the file after the save
};

void PrintTo(const MergeCase& merge, std::ostream* out) {
  *out << merge.label;
}

class SettingsMergeTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(SettingsMergeTest, TheSaveKeepsWhatWasEditedAndTheProgramDidNotChange) {
  const MergeCase& c = GetParam();
  test::TempDir dir;
  const std::string path = dir.File("settings.ini");
  if (c.loaded) {
    ASSERT_TRUE(test::WriteFile(path, *c.loaded));
  }
  SettingsStore store;
  ASSERT_TRUE(store.Add("GC Address", "192.168.1.2"));
  ASSERT_TRUE(store.Add("PC Port", "5173"));
  ASSERT_TRUE(store.Add("Delay", "0"));
  EXPECT_EQ(store.Load(path.c_str()), c.loaded.has_value());
  for (const auto& [name, value] : c.changes) {
    ASSERT_TRUE(store.Set(name, value));
  }
  std::error_code error;
  std::filesystem::remove(path, error);
  if (c.edited) {
    ASSERT_TRUE(test::WriteFile(path, *c.edited));
  }
  const std::vector<std::pair<std::string, std::string>> held = {
      {"PC Port", test::TextSetting(store, "PC Port")},
      {"Delay", test::TextSetting(store, "Delay")}};

  SettingsFileResult result;
  ASSERT_TRUE(store.Save(path.c_str(), &result)) << result.reason;
  EXPECT_EQ(test::ReadTextFile(path), c.saved);
  // The program goes on with its own values; the file keeps the edit.
  for (const auto& [name, value] : held) {
    EXPECT_EQ(test::TextSetting(store, name.c_str()), value) << name;
  }
  // Saved again without an edit: the same file, the edit still there.
  ASSERT_TRUE(store.Save(path.c_str(), &result)) << result.reason;
  EXPECT_EQ(test::ReadTextFile(path), c.saved);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsMergeTest,
    ::testing::Values(MergeCase{"NoEdit", kLoaded, {}, kLoaded, kLoaded},
                      MergeCase{"NoEditTheProgramsChange",
                                kLoaded,
                                {{"Delay", "9"}},
                                kLoaded,
                                Block("GC Address", "127.0.0.1") + Block("PC Port", "5173") +
                                    Block("Delay", "9") + Block("Theme", "dark")},
                      // Blanks and carriage returns go, as they always did.
                      MergeCase{"NoEditOfAFileWrittenByHand",
                                "[GC Address]\r\n  127.0.0.1 \r\n[ Delay ]\r\n4\r\n",
                                {},
                                "[GC Address]\r\n  127.0.0.1 \r\n[ Delay ]\r\n4\r\n",
                                Block("GC Address", "127.0.0.1") + Block("PC Port", "5173") +
                                    Block("Delay", "4")},
                      MergeCase{"AnEditOfASettingTheProgramDidNotChange",
                                kLoaded,
                                {{"Delay", "9"}},
                                Block("GC Address", "127.0.0.1") + Block("PC Port", "44109") +
                                    Block("Delay", "0") + Block("Theme", "light"),
                                Block("GC Address", "127.0.0.1") + Block("PC Port", "44109") +
                                    Block("Delay", "9") + Block("Theme", "light")},
                      MergeCase{"AnEditOfASettingTheProgramChanged",
                                kLoaded,
                                {{"Delay", "9"}},
                                Block("GC Address", "127.0.0.1") + Block("PC Port", "5173") +
                                    Block("Delay", "5") + Block("Theme", "dark"),
                                Block("GC Address", "127.0.0.1") + Block("PC Port", "5173") +
                                    Block("Delay", "9") + Block("Theme", "dark")},
                      MergeCase{"ASettingTheProgramDoesNotKnowAddedMeanwhile",
                                kLoaded,
                                {},
                                Block("Volume", "3") + kLoaded + "[ Header Only ]\n",
                                kLoaded + Block("Volume", "3") + Block("Header Only", "")},
                      // As a first save would write it: the program's values, all of them.
                      MergeCase{"TheFileDeletedMeanwhile",
                                kLoaded,
                                {{"Delay", "9"}},
                                std::nullopt,
                                Block("GC Address", "127.0.0.1") + Block("PC Port", "5173") +
                                    Block("Delay", "9") + Block("Theme", "dark")},
                      // The first start: no file at the load, one written while it runs.
                      MergeCase{"TheFileMadeWhileTheProgramRan",
                                std::nullopt,
                                {{"Delay", "9"}},
                                Block("GC Address", "10.0.0.7") + Block("Delay", "5"),
                                Block("GC Address", "10.0.0.7") + Block("PC Port", "5173") +
                                    Block("Delay", "9")},
                      // Not the program's change: the file's text stays, for the next
                      // load to tell about.
                      MergeCase{"ABadValueOfATypedSettingWrittenMeanwhile",
                                kLoaded,
                                {},
                                Block("GC Address", "console.local") + Block("PC Port", "fast") +
                                    Block("Delay", "0") + Block("Theme", "dark"),
                                Block("GC Address", "console.local") + Block("PC Port", "fast") +
                                    Block("Delay", "0") + Block("Theme", "dark")},
                      // An address that the load refused: replaced as before, unless the
                      // user has mended it meanwhile.
                      MergeCase{"AnAddressRefusedAtTheLoad",
                                Block("GC Address", "999.1.1.1"),
                                {},
                                Block("GC Address", "999.1.1.1"),
                                Block("GC Address", "192.168.1.2") + Block("PC Port", "5173") +
                                    Block("Delay", "0")},
                      MergeCase{"AnAddressRefusedAtTheLoadMendedMeanwhile",
                                Block("GC Address", "999.1.1.1"),
                                {},
                                Block("GC Address", "10.0.0.7"),
                                Block("GC Address", "10.0.0.7") + Block("PC Port", "5173") +
                                    Block("Delay", "0")}),
    [](const ::testing::TestParamInfo<MergeCase>& param) {
      return std::string(param.param.label);
    });

// After a save the file as written is what the next save merges with: an
// edit made after it stays, and so does the program's later change.
TEST(SettingsMerge, ASecondSaveMergesWithWhatTheFirstWrote) {
  test::TempDir dir;
  const std::string path = dir.File("settings.ini");
  ASSERT_TRUE(test::WriteFile(path, Block("PC Port", "5173") + Block("Delay", "0")));
  SettingsStore store;
  ASSERT_TRUE(store.Load(path.c_str()));
  ASSERT_TRUE(store.Set("Delay", "9"));
  ASSERT_TRUE(test::WriteFile(path, Block("PC Port", "44109") + Block("Delay", "0")));
  ASSERT_TRUE(store.Save(path.c_str()));
  ASSERT_EQ(test::ReadTextFile(path), Block("PC Port", "44109") + Block("Delay", "9"));

  ASSERT_TRUE(store.Set("PC Port", "6000"));
  ASSERT_TRUE(test::WriteFile(path, Block("PC Port", "44110") + Block("Delay", "5")));
  ASSERT_TRUE(store.Save(path.c_str()));
  EXPECT_EQ(test::ReadTextFile(path), Block("PC Port", "6000") + Block("Delay", "5"));
}

// Values held back from saves (a command line's for one run): while a
// setting keeps its held value, every save writes it as the file holds it,
// or leaves it out; once changed, it is saved as any other.
struct HeldBackCase {
  const char* label;
  std::optional<std::string> loaded;                         // none: missing at the load
  std::vector<std::pair<const char*, const char*>> held;     // set, then held back
  std::vector<std::pair<const char*, const char*>> changes;  // after holding back
  std::optional<std::string> edited;                         // the file at the save, if edited
  std::string saved;
};

void PrintTo(const HeldBackCase& hold, std::ostream* out) {
  *out << hold.label;
}

class SettingsHeldBackTest : public ::testing::TestWithParam<HeldBackCase> {};

TEST_P(SettingsHeldBackTest, TheSavesWriteTheFilesValueUntilTheSettingChanges) {
  const HeldBackCase& c = GetParam();
  test::TempDir dir;
  const std::string path = dir.File("settings.ini");
  if (c.loaded) {
    ASSERT_TRUE(test::WriteFile(path, *c.loaded));
  }
  SettingsStore store;
  ASSERT_TRUE(store.Add("GC Address", "192.168.1.2"));
  ASSERT_TRUE(store.Add("PC Port", "5173"));
  ASSERT_TRUE(store.Add("Delay", "0"));
  EXPECT_EQ(store.Load(path.c_str()), c.loaded.has_value());
  for (const auto& [name, value] : c.held) {
    ASSERT_TRUE(store.Set(name, value));
    store.HoldBack(name);
  }
  for (const auto& [name, value] : c.changes) {
    ASSERT_TRUE(store.Set(name, value));
  }
  if (c.edited) {
    ASSERT_TRUE(test::WriteFile(path, *c.edited));
  }
  SettingsFileResult result;
  ASSERT_TRUE(store.Save(path.c_str(), &result)) << result.reason;
  EXPECT_EQ(test::ReadTextFile(path), c.saved);
  // The program goes on with its own values.
  std::map<std::string, std::string> values(c.held.begin(), c.held.end());
  for (const auto& [name, value] : c.changes) {
    values[name] = value;
  }
  for (const auto& [name, value] : values) {
    EXPECT_EQ(test::TextSetting(store, name.c_str()), value) << name;
  }
  // A second save holds them back as well.
  ASSERT_TRUE(store.Save(path.c_str(), &result)) << result.reason;
  EXPECT_EQ(test::ReadTextFile(path), c.saved);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsHeldBackTest,
    ::testing::Values(HeldBackCase{"HeldWithTheFilesValue",
                                   kLoaded,
                                   {{"Delay", "9"}},
                                   {{"PC Port", "6000"}},
                                   std::nullopt,
                                   Block("GC Address", "127.0.0.1") + Block("PC Port", "6000") +
                                       Block("Delay", "0") + Block("Theme", "dark")},
                      HeldBackCase{"HeldAndTheFileLacksIt",
                                   kLoaded,
                                   {{"Web Page", "0.0.0.0:8080"}, {"Rom Folder", "/srv/roms"}},
                                   {},
                                   std::nullopt,
                                   kLoaded},
                      HeldBackCase{"HeldAndNoFileAtTheLoad",
                                   std::nullopt,
                                   {{"Delay", "9"}, {"Web Page", "0.0.0.0:8080"}},
                                   {},
                                   std::nullopt,
                                   Block("GC Address", "192.168.1.2") + Block("PC Port", "5173")},
                      HeldBackCase{"HeldAndEditedInTheFileMeanwhile",
                                   kLoaded,
                                   {{"Delay", "9"}},
                                   {},
                                   Block("GC Address", "127.0.0.1") + Block("PC Port", "5173") +
                                       Block("Delay", "4") + Block("Theme", "dark"),
                                   Block("GC Address", "127.0.0.1") + Block("PC Port", "5173") +
                                       Block("Delay", "4") + Block("Theme", "dark")},
                      HeldBackCase{"SetAgainToTheHeldValue",
                                   kLoaded,
                                   {{"Delay", "9"}},
                                   {{"Delay", "9"}},
                                   std::nullopt,
                                   kLoaded},
                      HeldBackCase{"ChangedAfterHoldingBack",
                                   kLoaded,
                                   {{"Delay", "9"}, {"Web Page", "0.0.0.0:8080"}},
                                   {{"Delay", "5"}, {"Web Page", "127.0.0.1:8080"}},
                                   std::nullopt,
                                   Block("GC Address", "127.0.0.1") + Block("PC Port", "5173") +
                                       Block("Delay", "5") + Block("Theme", "dark") +
                                       Block("Web Page", "127.0.0.1:8080")}),
    [](const ::testing::TestParamInfo<HeldBackCase>& param) {
      return std::string(param.param.label);
    });

// Saved to another file than the one loaded, a held setting is written as
// the loaded file had it; a later load of that file leaves the held value.
TEST(SettingsHeldBack, ASaveElsewhereAndItsReloadKeepTheHeldValue) {
  test::TempDir dir;
  const std::string path = dir.File("settings.ini");
  const std::string other = dir.File("other.ini");
  ASSERT_TRUE(test::WriteFile(path, Block("Delay", "0")));
  SettingsStore store;
  ASSERT_TRUE(store.Load(path.c_str()));
  ASSERT_TRUE(store.Set("Delay", "9"));
  ASSERT_TRUE(store.Set("Web Page", "0.0.0.0:8080"));
  store.HoldBack("Delay");
  store.HoldBack("Web Page");
  ASSERT_TRUE(store.Save(other.c_str()));
  EXPECT_EQ(test::ReadTextFile(other), Block("Delay", "0"));
  ASSERT_TRUE(store.Load(other.c_str()));
  EXPECT_EQ(test::TextSetting(store, "Delay"), "9");
  ASSERT_TRUE(store.Save(other.c_str()));
  EXPECT_EQ(test::ReadTextFile(other), Block("Delay", "0"));
}

}  // namespace
}  // namespace tarnwick
