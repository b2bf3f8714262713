// MainDialog and AboutDialog against a window system in memory: the change
// handlers, data exchange and the window's commands, without Qt.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "console_sim.h"
#include "control/program_identity.h"
#include "fake_backend.h"
#include "log/message_log.h"
#include "platform/event.h"
#include "settings/setting_table.h"
#include "settings/settings_store.h"
#include "sources/rom_archive.h"
#include "support/setting_values.h"
#include "support/temp_dir.h"
#include "ui/data_exchange.h"
#include "ui/dialog_log_pane.h"
#include "ui/main_dialog.h"
#include "ui/resource_ids.h"

namespace tarnwick::test {
namespace {

using namespace res;

// The folder that every dialog under test is given for its files.
const TempDir& TestFolder() {
  // Created at the first call and shared by the tests of this program, so a file left here is seen
  // by the next test.
  static const TempDir folder;
  return folder;
}

std::string TestFile(const char* name) {
  return TestFolder().File(name);
}

SessionFolders TestFolders() {
  const std::string folder = TestFolder().Folder();
  return {folder, folder, folder};
}

// Writes "settings.ini" into the test's folder: the defaults with `name` = `value`.
void WriteSettings(const char* name, const char* value) {
  // Call this before Open(), as the dialog reads the file while it is created.
  SettingsStore store;
  AddDefaultSettings(store);
  store.Set(name, value);
  // A failure here ends this helper only; the calling test goes on.
  ASSERT_TRUE(store.Save(TestFile("settings.ini").c_str()));
}

// The pane's first lines: the usage, the settings file in use, and on a
// first start what to set in it.
std::string BannerLines(bool firstStart = false) {
  const std::string file = TestFile("settings.ini");
  std::string lines =
      "1) Select the Nintendo 64 rom to run\r\n"
      "2) Click on 'Run Rom' to Start Server and then Send Loader\r\n\r\n"
      "Settings file: " +
      file + "\r\n";
  if (firstStart) {
    lines +=
        "No settings file yet: set \"GC Address\" (the console's address) and \"PC "
        "Address\" (this computer's) in " +
        file + ", which is written when the window closes\r\n";
  }
  return lines;
}

// Gives a test a dialog on a window system in memory. The settings file is removed before and
// after, so a test starts without one unless it writes one itself.
class MainDialogLogic : public ::testing::Test {
 protected:
  // A test may leave a folder in the file's place; std::remove takes no
  // folder on Windows.
  void SetUp() override { RemoveSettingsFile(); }
  void TearDown() override { RemoveSettingsFile(); }
  static void RemoveSettingsFile() {
    std::error_code ignored;
    std::filesystem::remove(TestFile("settings.ini"), ignored);
  }

  void Open() { ASSERT_TRUE(dialog.Create()); }

  MessageLog log;
  SettingsStore settings;
  FakeBackend backend;
  // Declared last because it is given the three members above: they are built before it and
  // destroyed after it.
  MainDialog dialog{backend, settings, log, TestFolders()};
};

struct IntegerCase {
  int32_t id;
  const char* setting;
  const char* typed;
  const char* message;  // empty: accepted
};

// The cases share one window, so a refused value has to give way to the one accepted before it:
// after 65535, typing 65536 leaves 65535 both in the edit and in the store.
TEST_F(MainDialogLogic, IntegerEditsTakeTheirBoundsAndRefuseTheNextValues) {
  const IntegerCase cases[] = {
      {kIdGcPort, "GC Port", "0", ""},
      {kIdGcPort, "GC Port", "65535", ""},
      {kIdGcPort, "GC Port", "65536", "Port must be between 0 and 65535"},
      {kIdPcPort, "PC Port", "-1", "Port must be between 0 and 65535"},
      {kIdPcPort, "PC Port", "65535", ""},
      {kIdDelay, "Delay", "0", ""},
      {kIdDelay, "Delay", "1000", ""},
      {kIdDelay, "Delay", "1001", "Delay must be between 0 and 1000"},
      {kIdDelay, "Delay", "-1", "Delay must be between 0 and 1000"},
      {kIdFrequency, "Frequency", "1000", ""},
      {kIdFrequency, "Frequency", "1001", "Frequency must be between 0 and 1000"},
      {kIdCache, "Cache", "100", ""},
      {kIdCache, "Cache", "101", "Cache must be between 0 and 100"},
      {kIdCache, "Cache", "0", ""},
  };
  Open();
  for (const IntegerCase& c : cases) {
    SCOPED_TRACE(std::string(c.setting) + " <- " + c.typed);
    const std::string before = backend.GetText(c.id);
    backend.messages.clear();
    backend.Type(c.id, c.typed);
    if (c.message[0] == '\0') {
      EXPECT_TRUE(backend.messages.empty());
      EXPECT_EQ(backend.GetText(c.id), c.typed);
      EXPECT_EQ(std::to_string(IntSetting(settings, c.setting)), c.typed);
    } else {
      ASSERT_EQ(backend.messages.size(), 1u);
      EXPECT_EQ(backend.messages[0], c.message);
      EXPECT_EQ(backend.GetText(c.id), before);
      EXPECT_EQ(std::to_string(IntSetting(settings, c.setting)), before);
    }
  }
}

// Typing in one edit saves the fields in their order and stops at the first bad one: Delay is
// stored, the empty Frequency gets the message and the focus, and Cache is not reached.
TEST_F(MainDialogLogic, TextThatIsNoIntegerStopsTheSaveThere) {
  Open();
  // Frequency comes after Delay and before Cache in the exchange.
  backend.Preset(kIdFrequency, "");
  // 77 stands only in the control; the exchange stops before it, so the field behind it stays 4.
  backend.Preset(kIdCache, "77");
  backend.Type(kIdDelay, "30");
  ASSERT_EQ(backend.messages.size(), 1u);
  EXPECT_EQ(backend.messages[0], kNotAnIntegerMessage);
  EXPECT_EQ(backend.focus, kIdFrequency);
  EXPECT_EQ(IntSetting(settings, "Delay"), 30);

  // The Cache field kept its value: a spin step shows it again.
  backend.messages.clear();
  backend.Preset(kIdFrequency, "16");
  // kScrollEnd takes no step here, so the control shows the field's own value 4 again and not 77.
  backend.Scroll(kIdCacheSpin, kScrollEnd);
  EXPECT_EQ(backend.GetText(kIdCache), "4");
  EXPECT_EQ(IntSetting(settings, "Cache"), 4);

  // An empty edit of its own: the field and the store keep the old value.
  backend.Type(kIdDelay, "");
  ASSERT_EQ(backend.messages.size(), 1u);
  EXPECT_EQ(backend.focus, kIdDelay);
  EXPECT_EQ(IntSetting(settings, "Delay"), 30);
}

TEST_F(MainDialogLogic, LoadingTheFieldsRunsNoHandler) {
  Open();
  const uint64_t version = settings.Version();
  backend.Preset(kIdDelay, "999");
  // `false` carries the values from the fields to the controls, so 999 gives way to 20.
  ASSERT_TRUE(dialog.UpdateData(false));
  EXPECT_EQ(backend.GetText(kIdDelay), "20");
  // An unchanged version shows that nothing was stored during the load.
  EXPECT_EQ(settings.Version(), version);
  EXPECT_TRUE(backend.messages.empty());
}

// A spin arrow steps its edit by one within the bounds; a value loaded out
// of range is shown as it is and comes back in at the first step.
TEST_F(MainDialogLogic, SpinArrowsStepAndClamp) {
  const struct {
    int32_t spin;
    int32_t edit;
    const char* setting;
    const char* start;
    int32_t code;
    const char* shown;
  } cases[] = {
      {kIdFrequencySpin, kIdFrequency, "Frequency", "16", kScrollLineUp, "17"},
      {kIdFrequencySpin, kIdFrequency, "Frequency", "16", kScrollLineDown, "15"},
      {kIdDelaySpin, kIdDelay, "Delay", "1000", kScrollLineUp, "1000"},
      {kIdCacheSpin, kIdCache, "Cache", "0", kScrollLineDown, "0"},
      {kIdDelaySpin, kIdDelay, "Delay", "5000", kScrollLineDown, "1000"},
      {kIdCacheSpin, kIdCache, "Cache", "-3", kScrollLineUp, "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.setting) + " " + c.start + " " + std::to_string(c.code));
    WriteSettings(c.setting, c.start);
    SettingsStore store;
    FakeBackend window;
    MainDialog main{window, store, log, TestFolders()};
    ASSERT_TRUE(main.Create());
    EXPECT_EQ(window.GetText(c.edit), c.start);
    window.Scroll(c.spin, c.code);
    EXPECT_EQ(window.GetText(c.edit), c.shown);
    EXPECT_EQ(std::to_string(IntSetting(store, c.setting)), c.shown);
    EXPECT_TRUE(window.messages.empty());
    window.events->CloseRequested();
    RemoveSettingsFile();
  }
}

TEST_F(MainDialogLogic, SpinStepsClampWithoutOverflow) {
  // A value from the file is shown as it is, even above the limit of 1000. One step up from
  // 2147483647 would overflow a 32-bit integer, so the step has to end at 1000 instead.
  WriteSettings("Delay", "2147483647");
  Open();
  EXPECT_EQ(backend.GetText(kIdDelay), "2147483647");
  backend.Scroll(kIdDelaySpin, kScrollLineUp);
  EXPECT_EQ(backend.GetText(kIdDelay), "1000");
  EXPECT_EQ(IntSetting(settings, "Delay"), 1000);
  // Another scroll bar's message changes nothing.
  backend.Scroll(kIdCache, kScrollLineUp);
  EXPECT_EQ(backend.GetText(kIdCache), "4");
}

TEST_F(MainDialogLogic, AddressChangesStoreTheDottedText) {
  Open();
  EXPECT_EQ(backend.controls[kIdGcAddress].address, 0xC0A80120u);  // 192.168.1.32
  // The first number of the address is in the highest byte, so 0x7F000001 is stored as 127.0.0.1.
  backend.SetAddress(kIdGcAddress, 0x7F000001u);
  EXPECT_EQ(TextSetting(settings, "GC Address"), "127.0.0.1");
  backend.SetAddress(kIdPcAddress, 0x0A0000FEu);
  EXPECT_EQ(TextSetting(settings, "PC Address"), "10.0.0.254");
}

TEST_F(MainDialogLogic, ShowingAnAddressKeepsTheFileText) {
  WriteSettings("GC Address", "010.000.000.001");
  Open();
  EXPECT_EQ(backend.controls[kIdGcAddress].address, 0x0A000001u);
  EXPECT_EQ(TextSetting(settings, "GC Address"), "010.000.000.001");
}

// The file's address is shown as read, and the setting keeps the file's
// text; one that is no IPv4 address leaves the default, and the log says so.
TEST_F(MainDialogLogic, AddressesAreShownAsParsed) {
  const struct {
    const char* setting;
    const char* text;
    uint32_t shown;  // 0: refused, the default is shown and kept
  } cases[] = {
      {"GC Address", "10.0.0.1", 0x0A000001u},
      {"GC Address", "192.168.001.032", 0xC0A80120u},
      {"PC Address", "127.0.0.010", 0x7F00000Au},
      {"GC Address", "127.0.0.257", 0},
      {"GC Address", "0x0A.0.0.1", 0},
      {"GC Address", "192.168.1", 0},
      {"PC Address", "1.2.3.4 junk", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.setting) + " = " + c.text);
    WriteSettings(c.setting, c.text);
    MessageLog fileLog;
    SettingsStore store;
    FakeBackend window;
    MainDialog main{window, store, fileLog, TestFolders()};
    ASSERT_TRUE(main.Create());
    const bool console = std::string(c.setting) == "GC Address";
    const int32_t id = console ? kIdGcAddress : kIdPcAddress;
    if (c.shown != 0) {
      EXPECT_EQ(window.controls[id].address, c.shown);
      EXPECT_EQ(TextSetting(store, c.setting), c.text);
      EXPECT_EQ(window.GetText(kIdLog), BannerLines());
    } else {
      const std::string fallback = console ? "192.168.1.32" : "192.168.1.100";
      EXPECT_EQ(window.controls[id].address, console ? 0xC0A80120u : 0xC0A80164u);
      EXPECT_EQ(TextSetting(store, c.setting), fallback);
      EXPECT_EQ(window.GetText(kIdLog),
                BannerLines() + "\"" + c.setting + "\" in settings file \"" +
                    TestFile("settings.ini") + "\" is \"" + c.text +
                    "\", which is not an IPv4 address (four numbers from 0 to 255 with dots "
                    "between, such as 192.168.1.32); using " +
                    fallback + " instead\r\n");
    }
    window.events->CloseRequested();
    RemoveSettingsFile();
  }
}

TEST_F(MainDialogLogic, ImageTypeButtonsStoreTheirIndexAndRelock) {
  Open();
  // Shown first, so that the check after the click proves that the click hid it.
  backend.ShowControl(kIdImageName, true);
  backend.Click(kIdDiscAspi);
  EXPECT_EQ(IntSetting(settings, "Image Type"), 2);
  EXPECT_FALSE(backend.IsControlShown(kIdImageName));
  backend.Click(kIdImageFile);
  EXPECT_EQ(IntSetting(settings, "Image Type"), 0);
  // The field went back to 4 with the lock; loading shows the rom disc view.
  ASSERT_TRUE(dialog.UpdateData(false));
  // -1 means that none of the buttons is chosen: the field's 4 belongs to none of them, although
  // the last click stored 0.
  EXPECT_EQ(backend.GetRadioIndex(kIdImageFile), -1);
}

TEST_F(MainDialogLogic, TextEditsAndDriveListsGoToTheirSettings) {
  Open();
  backend.Type(kIdImageName, "/discs/game.iso");
  EXPECT_EQ(TextSetting(settings, "Image Name"), "/discs/game.iso");
  backend.Type(kIdRomName, "/roms/a.z64");
  EXPECT_EQ(TextSetting(settings, "N64 Rom Name"), "/roms/a.z64");

  // Preset changes the text without running a handler, so the selection event is sent by hand.
  backend.Preset(kIdAspiDrive, "1:0:0");
  backend.events->SelectionChanged(kIdAspiDrive);
  EXPECT_EQ(TextSetting(settings, "Aspi Drive"), "1:0:0");
  // A displayed text longer than the setting's buffer is cut to 1023 characters.
  backend.Preset(kIdSptiDrive, std::string(1500, 'd'));
  backend.events->SelectionChanged(kIdSptiDrive);
  EXPECT_EQ(TextSetting(settings, "Spti Drive"), std::string(1023, 'd'));
}

TEST_F(MainDialogLogic, BrowseAsksForRomFiles) {
  Open();
  const uint64_t before = settings.Version();
  backend.Click(kIdBrowse);
  ASSERT_EQ(backend.filters.size(), 1u);
  // The archives' patterns only where the build can unpack them.
  const std::string archives = CanUnpackArchives() ? ";*.zip;*.7z;*.gz" : "";
  EXPECT_EQ(backend.filters[0],
            "Rom Files|*.rom;*.v64;*.n64;*.d64;*.z64" + archives + "|All Files|*.*||");
  // Cancelled: nothing changes.
  EXPECT_EQ(settings.Version(), before);
  EXPECT_EQ(backend.GetText(kIdRomName), "");

  backend.fileAnswer = "/home/player/roms/Some Game.z64";
  backend.Click(kIdBrowse);
  EXPECT_EQ(TextSetting(settings, "N64 Rom Name"), "/home/player/roms/Some Game.z64");
  EXPECT_EQ(backend.GetText(kIdRomName), "/home/player/roms/Some Game.z64");
}

// The open-file dialog starts where the user was: in the current rom's
// folder, else (the field emptied) in the folder of the rom chosen last.
TEST_F(MainDialogLogic, BrowseOpensInTheFolderOfTheRom) {
  Open();
  backend.Click(kIdBrowse);
  const std::string roms = TestFolder().Folder() + "roms/";
  const std::string other = TestFolder().Folder() + "other/";
  backend.fileAnswer = roms + "First.z64";
  backend.Click(kIdBrowse);
  backend.fileAnswer = other + "Second.z64";
  backend.Click(kIdBrowse);
  backend.Type(kIdRomName, "");
  backend.Click(kIdBrowse);
  backend.Type(kIdRomName, roms + "Typed.z64");
  backend.Click(kIdBrowse);
  EXPECT_EQ(backend.dialogFolders, (std::vector<std::string>{"", "", roms, other, roms}));
}

// A rom named on the command line is chosen as the window opens, as Browse
// would choose it; one that cannot be a rom is told in the log and the
// window opens all the same, with the rom it had.
TEST_F(MainDialogLogic, ARomNamedAtTheStartIsChosenOrToldWhyNot) {
  const std::string rom = TestFile("Named Game.z64");
  const std::string empty = TestFile("empty.z64");
  ASSERT_TRUE(WritePatternFile(rom, 4096, 3));
  ASSERT_TRUE(WritePatternFile(empty, 0, 3));
  // Where a name without a folder is looked for, with its separator.
  const std::string here = (std::filesystem::current_path() / "").string();
  const std::string advice = "; choose a rom with Browse or drop one on the window\r\n";
  const struct {
    const char* name;
    std::string given;
    std::string chosen;  // empty: none
    std::string line;
  } cases[] = {
      {"a rom", rom, rom, "Rom chosen: " + rom + " (named on the command line)\r\n"},
      {"a missing file", TestFile("absent.z64"), "",
       "Rom not chosen: " + TestFile("absent.z64") + " (named on the command line) does not exist" +
           advice},
      {"a relative name, from the current folder", "absent.z64", "",
       "Rom not chosen: " + here + "absent.z64 (named on the command line) does not exist" +
           advice},
      {"a folder", TestFolder().Path(), "",
       "Rom not chosen: " + TestFolder().Path() +
           " (named on the command line) is a folder, not a rom file" + advice},
      {"an empty file", empty, "",
       "Rom not chosen: " + empty + " (named on the command line) is empty" + advice},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MessageLog caseLog;
    SettingsStore caseSettings;
    FakeBackend caseBackend;
    MainDialog caseDialog{caseBackend, caseSettings, caseLog, TestFolders()};
    caseDialog.ChooseRomAtStart(c.given);
    ASSERT_TRUE(caseDialog.Create());
    EXPECT_EQ(caseBackend.GetText(kIdLog), BannerLines(true) + c.line);
    EXPECT_EQ(TextSetting(caseSettings, "N64 Rom Name"), c.chosen);
    EXPECT_EQ(caseBackend.GetText(kIdRomName), c.chosen);
  }
  std::remove(rom.c_str());
  std::remove(empty.c_str());
}

// A rom dropped on the window is chosen through the one drop notification;
// several files, or a drop while serving (the rom field locked), choose none.
TEST_F(MainDialogLogic, ADroppedRomIsChosen) {
  const std::string rom = TestFile("Dropped.z64");
  ASSERT_TRUE(WritePatternFile(rom, 2048, 4));
  Open();
  EXPECT_TRUE(backend.takesDrops);
  const size_t start = backend.GetText(kIdLog).size();
  const auto logged = [&] { return backend.GetText(kIdLog).substr(start); };

  backend.Drop({rom});
  EXPECT_EQ(TextSetting(settings, "N64 Rom Name"), rom);
  EXPECT_EQ(backend.GetText(kIdRomName), rom);
  EXPECT_EQ(logged(), "Rom chosen: " + rom + " (dropped on the window)\r\n");

  backend.Click(kIdClearLog);
  const std::string other = TestFile("Other.z64");
  backend.Drop({other, rom});
  EXPECT_EQ(backend.GetText(kIdLog),
            "Rom not chosen: 2 files were dropped on the window; drop one rom at a time\r\n");
  backend.Click(kIdClearLog);
  backend.EnableControl(kIdRomName, false);
  backend.Drop({other});
  EXPECT_EQ(backend.GetText(kIdLog),
            "Rom not chosen: " + other +
                " (dropped on the window) cannot be served until the server is stopped; stop it "
                "and choose the rom again\r\n");
  EXPECT_EQ(TextSetting(settings, "N64 Rom Name"), rom);
  // Browse starts where the dropped rom is.
  backend.EnableControl(kIdRomName, true);
  backend.Click(kIdBrowse);
  EXPECT_EQ(backend.dialogFolders.back(), TestFolder().Folder());
  std::remove(rom.c_str());
}

TEST_F(MainDialogLogic, EchoGoesToTheStore) {
  Open();
  backend.Click(kIdEcho);
  EXPECT_EQ(IntSetting(settings, "Echo"), 0);
  backend.Click(kIdEcho);
  EXPECT_EQ(IntSetting(settings, "Echo"), 1);
}

// Clear Log empties the pane; the marks that follow make one line.
TEST_F(MainDialogLogic, ClearLogEmptiesThePane) {
  Open();
  log.Printf("a\nb");
  backend.Click(kIdClearLog);
  EXPECT_EQ(backend.GetText(kIdLog), "");
  log.Printf(".");
  log.Printf(".");
  log.Printf("OK\n");
  EXPECT_EQ(backend.GetText(kIdLog), "..OK\r\n");
  EXPECT_TRUE(backend.messages.empty());
}

TEST_F(MainDialogLogic, InitialisationAddsAboutEntryIconAndBanner) {
  Open();
  ASSERT_EQ(backend.systemMenu.size(), 1u);
  // The low four bits of the number are 0 because the system may use them in the command it sends.
  EXPECT_EQ(backend.systemMenu[0].first, 0x0010);
  EXPECT_EQ(backend.systemMenu[0].second, "&About Tarnwick...");
  EXPECT_EQ(backend.icon, kProgramIcon);
  EXPECT_EQ(backend.focus, kIdLog);
  EXPECT_EQ(backend.GetText(kIdStatus), "Not serving");
  // No settings file yet: the banner and the greyed address fields say what to set.
  EXPECT_EQ(backend.GetText(kIdLog), BannerLines(true));
  // The longer banner begins with the shorter one, so cutting that off leaves the guide alone. The
  // tooltips have the same words without the line end.
  const std::string hint = BannerLines(true).substr(BannerLines().size());
  for (const int32_t id : {kIdGcAddress, kIdPcAddress}) {
    EXPECT_EQ(backend.controls[id].toolTip + "\r\n", hint) << id;
  }
}

// What each pacing control does and trades, with its unit, on the control
// and on its spin arrows.
TEST_F(MainDialogLogic, PacingAndEchoControlsExplainThemselves) {
  Open();
  const struct {
    int32_t id;
    const char* words;  // each must be in the tooltip
  } cases[] = {
      {kIdDelay, "milliseconds|0.8 MB/s|0 never pauses|as fast as the network takes it"},
      {kIdDelaySpin, "milliseconds|0.8 MB/s"},
      {kIdFrequency, "blocks between pauses|resends"},
      {kIdFrequencySpin, "blocks between pauses"},
      {kIdCache, "MiB|memory"},
      {kIdCacheSpin, "MiB"},
      {kIdEcho, "log|resend"},
  };
  for (const auto& c : cases) {
    const std::string& tip = backend.controls[c.id].toolTip;
    SCOPED_TRACE(tip);
    std::string words = c.words;
    // Takes the words between the bars one by one. For "MiB|memory" the first round ends at 3; the
    // second finds no bar, so its end is the length 10, and the next start of 11 ends the loop.
    for (size_t start = 0; start <= words.size();) {
      const size_t end = std::min(words.find('|', start), words.size());
      EXPECT_NE(tip.find(words.substr(start, end - start)), std::string::npos)
          << c.id << ": " << words.substr(start, end - start);
      start = end + 1;
    }
  }
}

// The status line under the log: nothing served at first; while serving the
// title's statistics, refreshed with each tick; after the stop the run's
// summary. The title keeps its own form.
TEST_F(MainDialogLogic, StatusLineFollowsTheServedBytesAndSummarisesTheRun) {
  const std::string image = TestFile("status.gcm");
  // 3145728 bytes, which the status line must show as 3.0 MiB.
  constexpr int32_t kServed = 3 * 1024 * 1024;
  ASSERT_TRUE(WritePatternFile(image, kServed, 7));
  SettingsStore file;
  AddDefaultSettings(file);
  // Port 0 lets the system pick a free port, which is asked for below. Delay 0 takes out the
  // pauses, and Image Type 0 is the plain image file.
  for (const auto& [name, value] : {std::pair<const char*, std::string>{"GC Address", "127.0.0.1"},
                                    {"PC Address", "127.0.0.1"},
                                    {"PC Port", "0"},
                                    {"Delay", "0"},
                                    {"Echo", "0"},
                                    {"Image Type", "0"},
                                    {"Image Name", image}}) {
    file.Set(name, value.c_str());
  }
  ASSERT_TRUE(file.Save(TestFile("settings.ini").c_str()));
  Open();
  const std::string caption = backend.caption;

  backend.Click(kIdRunRom);
  ASSERT_TRUE(dialog.Control().IsRunning());
  // The 6 skips the separator, a pair of colons with two spaces on either side, after the caption
  // kept from before the start.
  const auto statistics = [&] { return backend.caption.substr(caption.size() + 6); };
  EXPECT_EQ(backend.caption.substr(0, caption.size() + 6), caption + "  ::  ");
  EXPECT_EQ(backend.GetText(kIdStatus), statistics());
  // rfind from position 0 can match only at the start of the text, so this tests how the text
  // begins.
  EXPECT_EQ(backend.GetText(kIdStatus).rfind("0.0 MiB served, ", 0), 0u) << statistics();

  sim::ConsoleSim console;
  sim::ConsoleSimOptions options;
  options.serverPort = dialog.Control().Server().BoundPort();
  ASSERT_TRUE(console.Open(options)) << console.Error();
  std::vector<uint8_t> bytes;
  sim::ReadStats stats;
  // This read blocks the window's thread until the last byte is in, so the server must answer from
  // another thread.
  ASSERT_TRUE(console.Read(0, kServed, 64 * 1024, &bytes, &stats));
  // The new counts reach the window with a tick, which the test has to give by hand.
  backend.Tick();
  EXPECT_EQ(backend.GetText(kIdStatus), statistics());
  EXPECT_EQ(backend.GetText(kIdStatus).rfind("3.0 MiB served, ", 0), 0u) << statistics();

  backend.Click(kIdRunRom);
  ASSERT_FALSE(dialog.Control().IsRunning());
  EXPECT_EQ(backend.caption, caption);
  const std::string summary = backend.GetText(kIdStatus);
  EXPECT_EQ(summary.rfind("Served 3.0 MiB in ", 0), 0u) << summary;
  // The folder is shared with the other tests, so the large image is removed at once.
  std::remove(image.c_str());
}

// The defaults as the fields show them; the addresses and the folder greyed,
// the rom disc view shown and the other kinds' controls hidden; the pacing
// controls' help as the resources have it; showing raised no change.
TEST_F(MainDialogLogic, TheFieldsShowTheSettingsInTheRomDiscView) {
  Open();
  EXPECT_EQ(backend.caption, "Tarnwick v1.0 beta  ::  Orvale");
  const std::pair<int32_t, const char*> texts[] = {{kIdGcPort, "1190"}, {kIdPcPort, "5173"},
                                                   {kIdDelay, "20"},    {kIdFrequency, "16"},
                                                   {kIdCache, "4"},     {kIdRunRom, "&Run Rom"}};
  for (const auto& [id, text] : texts) {
    EXPECT_EQ(backend.GetText(id), text) << id;
  }
  EXPECT_EQ(backend.GetCheck(kIdEcho), 1);
  EXPECT_EQ(backend.controls[kIdGcAddress].address, 0xC0A80120u);  // 192.168.1.32
  EXPECT_EQ(backend.controls[kIdPcAddress].address, 0xC0A80164u);  // 192.168.1.100
  for (const int32_t id : {kIdGcAddress, kIdGcPort, kIdPcAddress, kIdPcPort, kIdFolder}) {
    EXPECT_FALSE(backend.IsControlEnabled(id)) << id;
  }
  for (const int32_t id : {kIdImageName, kIdSptiDrive, kIdAspiDrive, kIdImageFile, kIdFolder,
                           kIdDiscAspi, kIdDiscSpti}) {
    EXPECT_FALSE(backend.IsControlShown(id)) << id;
  }
  for (const int32_t id : {kIdRomName, kIdBrowse, kIdRunRom, kIdLog, kIdDelaySpin}) {
    EXPECT_TRUE(backend.IsControlShown(id)) << id;
  }
  for (const auto& [id, help] :
       {std::pair{kIdDelay, kDelayHelp}, std::pair{kIdEcho, kEchoHelp},
        std::pair{kIdCacheSpin, kCacheHelp}, std::pair{kIdFrequency, kFrequencyHelp}}) {
    EXPECT_EQ(backend.controls[id].toolTip, FindStringResource(help)) << id;
  }
  EXPECT_EQ(TextSetting(settings, "GC Address"), "192.168.1.32");
  EXPECT_EQ(TextSetting(settings, "PC Address"), "192.168.1.100");
}

// The pacing buttons show what the file names; a new file starts with
// automatic pacing where pauses keep fine gaps; a file that exists keeps
// its pacing, and choosing Bursts adds no line for what is off.
TEST(MainDialogPacing, TheButtonsShowTheFilesPacingAndANewFileStartsAutomatic) {
  const bool newFileAutomatic = PausesKeepSubMillisecondDeadlines();
  const struct {
    const char* name;
    std::vector<std::pair<const char*, const char*>> file;  // none: no file
    bool fileExists;
    int32_t shown;  // 0 Bursts, 1 Even, 2 Automatic
  } cases[] = {
      {"no file yet", {}, false, newFileAutomatic ? 2 : 0},
      {"a file without pacing", {}, true, 0},
      {"even pacing", {{"Even Pacing", "1"}}, true, 1},
      {"automatic pacing", {{"Auto Pace", "1"}}, true, 2},
      {"both: automatic wins, as in the server",
       {{"Even Pacing", "1"}, {"Auto Pace", "1"}},
       true,
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(TestFile("settings.ini"));
    if (c.fileExists) {
      SettingsStore store;
      AddDefaultSettings(store);
      for (const auto& [name, value] : c.file) {
        store.Set(name, value);
      }
      ASSERT_TRUE(store.Save(TestFile("settings.ini").c_str()));
    }
    MessageLog log;
    SettingsStore settings;
    FakeBackend backend;
    MainDialog dialog{backend, settings, log, TestFolders()};
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(backend.GetRadioIndex(kIdPaceBursts), c.shown);
    EXPECT_EQ(settings.Int(Setting::AutoPace) != 0, c.shown == 2);
    for (const int32_t id : {kIdPaceBursts, kIdPaceEven, kIdPaceAutomatic}) {
      EXPECT_FALSE(backend.controls[id].toolTip.empty()) << id;
    }
    backend.Click(kIdPaceBursts);
    EXPECT_EQ(settings.Int(Setting::AutoPace), 0);
    EXPECT_EQ(settings.Int(Setting::EvenPacing), 0);
    EXPECT_EQ(settings.Has(Setting::AutoPace), c.shown == 2);
    EXPECT_EQ(settings.Has(Setting::EvenPacing), c.shown == 1 || c.file.size() == 2);
    backend.events->CloseRequested();
  }
  std::filesystem::remove(TestFile("settings.ini"));
}

TEST_F(MainDialogLogic, AnExistingSettingsFileIsNamedWithoutTheFirstStartGuide) {
  WriteSettings("Delay", "33");
  Open();
  EXPECT_EQ(backend.GetText(kIdLog), BannerLines());
  for (const int32_t id : {kIdGcAddress, kIdPcAddress}) {
    EXPECT_EQ(backend.controls[id].toolTip, "") << id;
  }
}

// The log pane is a rich edit, which breaks lines at CR LF: the log's lone
// line feeds reach it converted, whichever thread printed them, and a message
// is cut to its 1023 characters before that.
TEST_F(MainDialogLogic, LogPaneGetsCrLfLineBreaks) {
  Open();
  const struct {
    const char* message;
    const char* shown;
  } cases[] = {
      {"a\nb", "a\r\nb"},   {"a\r\nb", "a\r\nb"}, {"\n\n", "\r\n\r\n"},
      {"\nx", "\r\nx"},     {"a\rb", "a\rb"},     {"\r\n\n", "\r\n\r\n"},
      {"\r\r\n", "\r\r\n"}, {"\n\r", "\r\n\r"},   {"plain", "plain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.message));
    ASSERT_TRUE(log.Clear());
    log.Printf("%s", c.message);
    EXPECT_EQ(backend.GetText(kIdLog), c.shown);
  }

  ASSERT_TRUE(log.Clear());
  std::thread worker([this] { log.Printf("worker\n"); });
  worker.join();
  log.Printf("window\n");
  EXPECT_EQ(backend.GetText(kIdLog), "worker\r\nwindow\r\n");
  // The drain that the worker's print asked for finds nothing more to do.
  backend.RunAllPosted();
  EXPECT_EQ(backend.GetText(kIdLog), "worker\r\nwindow\r\n");

  ASSERT_TRUE(log.Clear());
  log.Printf("%s", std::string(1100, '\n').c_str());
  std::string breaks;
  for (int i = 0; i < 1023; ++i) {
    breaks += "\r\n";
  }
  EXPECT_EQ(backend.GetText(kIdLog), breaks);
}

// The pane keeps its last 10,000 lines: past them the oldest go, whichever
// thread printed, and a line at the top says so once, until a clear.
TEST_F(MainDialogLogic, TheLogPaneKeepsItsLastLinesAndSaysSoOnce) {
  constexpr int kKept = DialogLogPane::kKeptLines;
  const std::string note = "(Older lines were dropped: the log keeps its last 10000 lines)\r\n";
  // Lines "<prefix>from" up to before "<prefix>to", as the pane shows them.
  const auto shown = [](const char* prefix, int from, int to) {
    std::string text;
    for (int i = from; i < to; ++i) {
      text += prefix + std::to_string(i) + "\r\n";
    }
    return text;
  };
  Open();
  ASSERT_TRUE(log.Clear());
  for (int i = 0; i < kKept; ++i) {
    log.Printf("w%d\n", i);
  }
  EXPECT_EQ(backend.GetText(kIdLog), shown("w", 0, kKept));
  log.Printf("w%d\n", kKept);
  EXPECT_EQ(backend.GetText(kIdLog), note + shown("w", 1, kKept + 1));

  // A worker's flood past the bound by a few drain batches: the note stays
  // the one line at the top.
  constexpr int kFlood = kKept + 4 * static_cast<int>(MessageLog::kDrainBatch);
  std::thread worker([this] {
    for (int i = 0; i < kFlood; ++i) {
      log.Printf("f%d\n", i);
    }
  });
  worker.join();
  backend.RunAllPosted();
  EXPECT_EQ(backend.GetText(kIdLog), note + shown("f", kFlood - kKept, kFlood));

  // Every kind of line end counts as the one line it ends; an open line of
  // marks is no line yet.
  ASSERT_TRUE(log.Clear());
  for (int i = 0; i < kKept - 1; ++i) {
    log.Printf("l%d\n", i);
  }
  log.Printf("a\rb\r\nc\n");
  log.Printf("..");
  EXPECT_EQ(backend.GetText(kIdLog), note + shown("l", 2, kKept - 1) + "a\rb\r\nc\r\n..");
}

// The clock of the log below, moved by the test.
std::atomic<int64_t> fakeMilliseconds{0};
MessageLog::Clock::time_point FakeNow() {
  return MessageLog::Clock::time_point(std::chrono::milliseconds(fakeMilliseconds.load()));
}

// A flood of one unknown datagram shows as its line and, at the refresh once
// the count is due, the count; serving goes on.
TEST(MainDialogFlood, ARepeatedLineShowsItsCountAtTheRefreshOnceDue) {
  constexpr int kFlood = 50;
  SettingsStore file;
  AddDefaultSettings(file);
  const std::string image = TestFile("flood.gcm");
  ASSERT_TRUE(WritePatternFile(image, 64 * 1024, 3));
  for (const auto& [name, value] : {std::pair<const char*, std::string>{"GC Address", "127.0.0.1"},
                                    {"PC Address", "127.0.0.1"},
                                    {"PC Port", "0"},
                                    {"Image Type", "0"},
                                    {"Image Name", image}}) {
    file.Set(name, value.c_str());
  }
  ASSERT_TRUE(file.Save(TestFile("settings.ini").c_str()));
  MessageLog log(FakeNow);
  SettingsStore settings;
  FakeBackend backend;
  MainDialog dialog{backend, settings, log, TestFolders()};
  ASSERT_TRUE(dialog.Create());
  backend.Click(kIdRunRom);
  ASSERT_TRUE(dialog.Control().IsRunning());
  ASSERT_TRUE(log.Clear());

  sim::ConsoleSim console;
  sim::ConsoleSimOptions options;
  options.serverPort = dialog.Control().Server().BoundPort();
  ASSERT_TRUE(console.Open(options)) << console.Error();
  const uint8_t unknown[6] = {7, 0, 0x34, 0x12, 9, 9};
  for (int i = 0; i < kFlood; ++i) {
    ASSERT_TRUE(console.SendRaw(unknown, sizeof unknown));
  }
  const std::string line = "Unknown packet : 0007 1234\r\n";
  const std::string count = "Last message repeated " + std::to_string(kFlood - 1) + " times\r\n";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (dialog.Control().Server().Statistics().ignoredDatagrams < kFlood &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  backend.RunPosted();
  backend.Tick();
  EXPECT_EQ(backend.GetText(kIdLog), line);
  fakeMilliseconds += 1000;
  // The worker's last print may come a moment after it counted the datagram.
  while (backend.GetText(kIdLog) != line + count && std::chrono::steady_clock::now() < deadline) {
    backend.Tick();
    backend.RunPosted();
  }
  EXPECT_EQ(backend.GetText(kIdLog), line + count);
  EXPECT_TRUE(dialog.Control().IsRunning());
  backend.Click(kIdRunRom);
  std::remove(image.c_str());
}

TEST_F(MainDialogLogic, AboutCommandRunsTheAboutBox) {
  int32_t runs = 0;
  std::optional<int32_t> result;
  // Has to be set before the command is sent: it acts for the user while the box is open, and
  // works on the box's own backend, not the window's.
  backend.onModal = [&](FakeBackend& about) {
    ++runs;
    EXPECT_EQ(about.caption, "About Tarnwick");
    EXPECT_EQ(about.GetText(kIdOk), "OK");
    EXPECT_EQ(about.GetText(kIdAboutVersion), std::string("Version ") + kProductVersion);
    about.Click(kIdOk);
    result = about.ended;
  };
  Open();
  // The lowest four bits of the command do not count.
  backend.events->SystemCommand(0x0013);
  EXPECT_EQ(backend.siblingsMade, 1);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(result, kIdOk);
  // Another system command must not open the box: without its low four bits it is 0xF060, not
  // 0x0010.
  backend.events->SystemCommand(0xF060);
  EXPECT_EQ(runs, 1);
}

TEST_F(MainDialogLogic, EnterAndEscapeLeaveTheWindowOpen) {
  Open();
  // Enter and Escape arrive as these two commands, which by default would end a dialog.
  backend.Click(kIdOk);
  backend.Click(kIdCancel);
  EXPECT_FALSE(backend.ended.has_value());
  EXPECT_TRUE(backend.messages.empty());
}

TEST_F(MainDialogLogic, CloseSavesTheSettingsAndDetachesTheLog) {
  Open();
  backend.Type(kIdDelay, "42");
  backend.events->CloseRequested();
  EXPECT_EQ(backend.ended, kIdCancel);
  SettingsStore saved;
  ASSERT_TRUE(saved.Load(TestFile("settings.ini").c_str()));
  EXPECT_EQ(IntSetting(saved, "Delay"), 42);
  // Printf reports false once the closed window has let go of the log.
  EXPECT_FALSE(log.Printf("after the close\n"));
}

TEST_F(MainDialogLogic, AFolderInTheFilesPlaceIsNamedAtTheStartAndAtTheClose) {
  const std::string path = TestFile("settings.ini");
  // The folder has to be there before Open(), which then finds it where the file should be.
  ASSERT_TRUE(std::filesystem::create_directory(path));
  Open();
  const std::string notLoaded =
      "Settings not loaded: settings file \"" + path + "\" is a folder, not a regular file\r\n";
  // Something is at the path, so the first-start guide is left out although nothing could be
  // loaded.
  EXPECT_EQ(backend.GetText(kIdLog), BannerLines() + notLoaded);
  EXPECT_EQ(IntSetting(settings, "Delay"), 20);
  // A failed load is told in the log alone; a failed save, below, gets a message box too, as the
  // log pane goes with the window.
  EXPECT_TRUE(backend.messages.empty());

  backend.events->CloseRequested();
  const std::string notSaved =
      "Settings not saved: cannot save settings to \"" + path + "\": it is not a regular file";
  ASSERT_EQ(backend.messages.size(), 1u);
  EXPECT_EQ(backend.messages[0], notSaved);
  EXPECT_EQ(backend.GetText(kIdLog), BannerLines() + notLoaded + notSaved + "\r\n");
  // The window closes all the same, and the folder stays.
  EXPECT_EQ(backend.ended, kIdCancel);
  EXPECT_FALSE(log.Printf("after the close\n"));
  EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST_F(MainDialogLogic, ASaveThatFailsAfterAGoodStartIsTold) {
  WriteSettings("Delay", "33");
  Open();
  EXPECT_EQ(backend.GetText(kIdLog), BannerLines());
  // The file's place is taken while the window is open.
  const std::string path = TestFile("settings.ini");
  // The file has to go first, since a folder cannot be made under a name in use.
  ASSERT_EQ(std::remove(path.c_str()), 0);
  ASSERT_TRUE(std::filesystem::create_directory(path));
  backend.events->CloseRequested();
  ASSERT_EQ(backend.messages.size(), 1u);
  EXPECT_EQ(backend.messages[0], "Settings not saved: cannot save settings to \"" + path +
                                     "\": it is not a regular file");
  EXPECT_EQ(backend.GetText(kIdLog), BannerLines() + backend.messages[0] + "\r\n");
  EXPECT_EQ(backend.ended, kIdCancel);
}

// A file too large to be settings (a disc image, a log) is named at the
// start and kept at the close, which says why and what to do.
TEST_F(MainDialogLogic, AFileOverTheBoundIsNamedAtTheStartAndKeptAtTheClose) {
  const std::string path = TestFile("settings.ini");
  const std::string bytes = "[ Delay ]\n5\n" + std::string(2 * 1024 * 1024, '\n');
  ASSERT_TRUE(WriteFile(path, bytes));
  Open();
  const std::string notLoaded = "Settings not loaded: settings file \"" + path +
                                "\" is 2097164 bytes; at most 1048576 bytes are read\r\n";
  EXPECT_EQ(backend.GetText(kIdLog), BannerLines() + notLoaded);
  EXPECT_EQ(IntSetting(settings, "Delay"), 20);
  backend.events->CloseRequested();
  const std::string notSaved = "Settings not saved: not saving settings over \"" + path +
                               "\": it was too large to be read as settings, so it is kept as "
                               "it is; move it away, and the next save writes a new settings "
                               "file there";
  ASSERT_EQ(backend.messages.size(), 1u);
  EXPECT_EQ(backend.messages[0], notSaved);
  EXPECT_EQ(backend.GetText(kIdLog), BannerLines() + notLoaded + notSaved + "\r\n");
  EXPECT_EQ(backend.ended, kIdCancel);
  EXPECT_EQ(ReadFile(path), bytes);
}

}  // namespace
}  // namespace tarnwick::test
