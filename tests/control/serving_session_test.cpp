// One serving session as the front ends run it: its settings file, the run
// button's start with the loader, and the close steps, all in the folders it
// is given.
#include "control/serving_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "control/control_harness.h"
#include "control/loader_deployment.h"
#include "platform/file_system.h"
#include "sources/rom_disc_source.h"
#include "support/setting_values.h"
#include "support/system_fixtures.h"
#include "support/temp_dir.h"

namespace tarnwick::test {
namespace {

// The start of the session's 1000-byte rom.
const std::string kStarted = "\nStarting server...\n" + RomFixtureLine(1000) + "Server started\n\n";
const std::string kStopped = "\nStopping server...\nServer stopped\n\n";

// The line after the start lines: where the server listens, whom it answers.
std::string ServingOn(const ServingSession& session) {
  return "Serving on 127.0.0.1:" + std::to_string(session.Control().Server().BoundPort()) +
         ", answering the console at 127.0.0.1\n";
}

bool PayloadsBuiltIn() {
  ResourceBytes bytes;
  return FindResource(LoaderResourceId, &bytes) || FindResource(UploadToolResourceId, &bytes);
}

// A session on 127.0.0.1 whose three folders are apart, so that a file looked
// for in the wrong one shows; it serves the rom disc.
class ServingSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WritePatternFile(images.File(EmulatorImageName), RomWindowStart + 4096, 3));
    ASSERT_TRUE(test::WriteRomFile(roms.File("game.z64"), 1000, 4));
    harness.settings.AddInt("Image Type", 4);
    harness.settings.Add("N64 Rom Name", roms.File("game.z64").c_str());
  }

  TempDir settingsFolder;
  TempDir images;
  TempDir payloads;
  TempDir roms;
  ControlHarness harness;  // its store and log; its own control stays unused
  ServingSession session{
      harness.settings, harness.log,
      SessionFolders{settingsFolder.Folder(), images.Folder(), payloads.Folder()}};
};

TEST_F(ServingSessionTest, ReadsTheSettingsFileOfItsFolderOverTheDefaults) {
  SettingsStore file;
  file.AddInt("Delay", 77);
  ASSERT_TRUE(file.Save(settingsFolder.File("settings.ini").c_str()));
  SettingsStore store;
  RecordingSink log;
  ServingSession fresh(store, log, SessionFolders{settingsFolder.Folder(), "", ""});
  fresh.AddDefaults();
  EXPECT_EQ(fresh.SettingsFile(), settingsFolder.File("settings.ini"));
  const SettingsFileOutcome loaded = fresh.LoadSettings();
  EXPECT_TRUE(loaded.attempted);
  EXPECT_TRUE(loaded.done);
  EXPECT_EQ(IntSetting(store, "Delay"), 77);
  EXPECT_EQ(IntSetting(store, "Cache"), 4);  // a default the file leaves alone
  EXPECT_EQ(log.Text(), "");
}

// The system-wide file comes between the defaults and the user's file, and
// a save writes the user's file alone; a system-wide file that cannot be
// read is a failed load.
TEST_F(ServingSessionTest, TheSystemWideFileIsReadBeforeTheUsersAndNeverWritten) {
  TempDir system;
  SettingsStore machine;
  machine.AddInt("Delay", 77);
  machine.AddInt("Cache", 9);
  ASSERT_TRUE(machine.Save(system.File("settings.ini").c_str()));
  const std::string systemText = ReadFile(system.File("settings.ini"));
  SettingsStore user;
  user.AddInt("Delay", 5);
  ASSERT_TRUE(user.Save(settingsFolder.File("settings.ini").c_str()));
  SettingsStore store;
  RecordingSink log;
  ServingSession layered(store, log,
                         SessionFolders{settingsFolder.Folder(), "", "", {}, system.Folder()});
  layered.AddDefaults();
  const SettingsFileOutcome loaded = layered.LoadSettings();
  EXPECT_TRUE(loaded.done) << loaded.file.reason;
  EXPECT_EQ(layered.SystemSettingsFile(), system.File("settings.ini"));
  EXPECT_EQ(IntSetting(store, "Delay"), 5);
  EXPECT_EQ(IntSetting(store, "Cache"), 9);
  EXPECT_EQ(IntSetting(store, "Frequency"), 16);
  store.SetInt(Setting::Frequency, 3);
  EXPECT_TRUE(layered.SaveSettings().done);
  EXPECT_EQ(ReadFile(system.File("settings.ini")), systemText);
  // Windows writes its line ends as CR LF.
  std::string written = ReadFile(settingsFolder.File("settings.ini"));
  written.erase(std::remove(written.begin(), written.end(), '\r'), written.end());
  EXPECT_NE(written.find("[ Frequency ]\n3\n"), std::string::npos);

  std::filesystem::remove(system.File("settings.ini"));
  std::filesystem::create_directory(system.File("settings.ini"));
  SettingsStore other;
  ServingSession refused(other, log,
                         SessionFolders{settingsFolder.Folder(), "", "", {}, system.Folder()});
  const SettingsFileOutcome failed = refused.LoadSettings();
  EXPECT_TRUE(failed.attempted);
  EXPECT_FALSE(failed.done);
  EXPECT_NE(failed.file.reason.find(system.File("settings.ini")), std::string::npos);
}

TEST_F(ServingSessionTest, AMissingFileIsToldAsMissingAndANamedFileIsReadInstead) {
  SettingsFileOutcome loaded = session.LoadSettings();
  EXPECT_TRUE(loaded.attempted);
  EXPECT_FALSE(loaded.done);
  EXPECT_EQ(loaded.file.status, SettingsFileStatus::Missing);

  const std::string named = roms.File("other.ini");
  SettingsStore file;
  file.AddInt("Delay", 5);
  ASSERT_TRUE(file.Save(named.c_str()));
  session.UseSettingsFile(named);
  EXPECT_EQ(session.SettingsFile(), named);
  loaded = session.LoadSettings();
  EXPECT_TRUE(loaded.done);
  EXPECT_EQ(IntSetting(harness.settings, "Delay"), 5);
}

// The front end's own steps come between the start lines and the loader, and
// the loader goes into the payloads folder.
TEST_F(ServingSessionTest, StartRunsTheFrontEndsStepsThenDeploys) {
  if (PayloadsBuiltIn()) {
    GTEST_SKIP() << "payloads are built in: the start would send the loader";
  }
  ASSERT_TRUE(session.Start(true, [this] { harness.log.Printf("[started]"); }));
  // The line after names where the user's own pair would be picked up.
  EXPECT_EQ(
      harness.log.Text(),
      kStarted + ServingOn(session) + "[started]" +
          "Loader not sent: this copy of Tarnwick does not carry psul.exe and loader.dol; put "
          "the two files psul.exe and loader.dol in " +
          settingsFolder.Folder() +
          " and start serving again (or use a build of Tarnwick that carries them)\n");
  EXPECT_TRUE(session.IsRunning());
  // The rom disc came from the image folder.
  EXPECT_EQ(session.Control().CurrentSource()->GetSize(), RomWindowStart + 4096);

  harness.log.Reset();
  EXPECT_TRUE(session.Stop());
  EXPECT_EQ(harness.log.Text(), kStopped);
  ASSERT_TRUE(session.Start(false, [this] { harness.log.Printf("[again]"); }));
  EXPECT_EQ(harness.log.Text(), kStopped + kStarted + ServingOn(session) + "[again]");
}

TEST_F(ServingSessionTest, AFailedStartRunsNeitherTheStepsNorTheLoader) {
  harness.settings.Set("N64 Rom Name", roms.File("absent.z64").c_str());
  bool ran = false;
  EXPECT_FALSE(session.Start(true, [&ran] { ran = true; }));
  EXPECT_FALSE(ran);
  EXPECT_EQ(harness.log.Text(),
            "\nStarting server...\nError opening N64 Rom file\nThe rom " + roms.File("absent.z64") +
                " (\"N64 Rom Name\") could not be opened (No such file or directory)\nError "
                "starting server...\n\n");
  EXPECT_TRUE(std::filesystem::is_empty(payloads.Path()));
}

TEST_F(ServingSessionTest, CloseStopsWithoutTheStopLinesDeletesTheSourceAndSaves) {
  ASSERT_TRUE(session.Start(false));
  harness.settings.SetInt("Delay", 42);
  harness.log.Reset();
  const SettingsFileOutcome saved = session.Close(true);
  EXPECT_TRUE(saved.attempted);
  EXPECT_TRUE(saved.done);
  EXPECT_EQ(harness.log.Text(), "");
  EXPECT_FALSE(session.IsRunning());
  EXPECT_EQ(session.Control().CurrentSource(), nullptr);
  SettingsStore file;
  ASSERT_TRUE(file.Load(settingsFolder.File("settings.ini").c_str()));
  EXPECT_EQ(IntSetting(file, "Delay"), 42);
}

TEST_F(ServingSessionTest, CloseWithoutSaveOrWithoutAFolderWritesNothing) {
  EXPECT_FALSE(session.Close(false).attempted);
  EXPECT_TRUE(std::filesystem::is_empty(settingsFolder.Path()));

  // The folder could not be had: the load looks in the current directory,
  // and no save goes there.
  SettingsStore store;
  RecordingSink log;
  ServingSession lost(store, log, SessionFolders{});
  EXPECT_EQ(lost.SettingsFile(), "settings.ini");
  EXPECT_FALSE(lost.Close(true).attempted);
}

TEST_F(ServingSessionTest, AFailedSaveGivesItsReason) {
  ASSERT_TRUE(std::filesystem::create_directory(settingsFolder.File("settings.ini")));
  const SettingsFileOutcome saved = session.Close(true);
  EXPECT_TRUE(saved.attempted);
  EXPECT_FALSE(saved.done);
  EXPECT_NE(saved.file.reason.find(settingsFolder.File("settings.ini")), std::string::npos)
      << saved.file.reason;
}

// Portable when the program's folder holds "settings.ini" or takes new
// files; otherwise the user's places, with the emulator image from the first
// folder that holds it.
TEST(ChooseFoldersTest, PortableOrTheUsersPlaces) {
  TempDir program;
  TempDir config;
  TempDir cache;
  TempDir userData;
  TempDir systemData;
  const UserPlaces places{
      config.Folder(), {userData.Folder(), systemData.Folder()}, cache.Folder()};
  // A folder that is not there takes no files, for root too; one made
  // read-only does so only where permissions bind.
  const std::string absent = program.Folder() + "absent/";
  const std::string readOnly = program.Folder() + "read-only/";
  std::filesystem::create_directory(readOnly);
  ASSERT_TRUE(WriteFile(readOnly + "settings.ini", ""));
  const std::string readOnlyBare = program.Folder() + "read-only-bare/";
  std::filesystem::create_directory(readOnlyBare);
  std::filesystem::permissions(
      readOnly, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  std::filesystem::permissions(
      readOnlyBare, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  struct Case {
    const char* name;
    std::string folder;
    std::string imageIn;  // where "n64emu.gcm" is put first, if anywhere
    SessionFolders expected;
    bool needsPermissions = false;
  };
  const Case cases[] = {
      {"writable program folder",
       program.Folder(),
       "",
       {program.Folder(), program.Folder(), program.Folder(), {program.Folder()}}},
      {"read-only folder with its settings.ini",
       readOnly,
       "",
       {readOnly, readOnly, readOnly, {readOnly}}},
      {"read-only folder without settings.ini",
       readOnlyBare,
       "",
       {config.Folder(),
        userData.Folder(),
        cache.Folder(),
        {readOnlyBare, userData.Folder(), systemData.Folder()}},
       true},
      {"installed, no image anywhere",
       absent,
       "",
       {config.Folder(),
        userData.Folder(),
        cache.Folder(),
        {absent, userData.Folder(), systemData.Folder()}}},
      {"installed, image in the system data",
       absent,
       systemData.File(EmulatorImageName),
       {config.Folder(),
        systemData.Folder(),
        cache.Folder(),
        {absent, userData.Folder(), systemData.Folder()}}},
      {"installed, image in the user's data first",
       absent,
       userData.File(EmulatorImageName),
       {config.Folder(),
        userData.Folder(),
        cache.Folder(),
        {absent, userData.Folder(), systemData.Folder()}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsPermissions && !PermissionsBind()) {
      continue;  // root writes anywhere
    }
    if (!c.imageIn.empty()) {
      ASSERT_TRUE(WriteFile(c.imageIn, "image"));
    }
    const SessionFolders folders = ChooseFolders(c.folder, places);
    EXPECT_EQ(folders.settings, c.expected.settings);
    EXPECT_EQ(folders.emulatorImage, c.expected.emulatorImage);
    EXPECT_EQ(folders.payloads, c.expected.payloads);
    EXPECT_EQ(folders.emulatorImageSearch, c.expected.emulatorImageSearch);
  }
  std::filesystem::permissions(readOnly, std::filesystem::perms::owner_all);
  std::filesystem::permissions(readOnlyBare, std::filesystem::perms::owner_all);
}

// An emulator image that none of the folders holds is told with every folder
// that was looked in; "Emulator Image" names one anywhere else instead.
TEST_F(ServingSessionTest, TheEmulatorImageIsLookedForInEveryFolderOrNamedBySetting) {
  TempDir first;
  TempDir second;
  SettingsStore store;
  RecordingSink log;
  ServingSession searched(store, log,
                          SessionFolders{settingsFolder.Folder(),
                                         second.Folder(),
                                         payloads.Folder(),
                                         {first.Folder(), second.Folder()}});
  store.AddInt("Image Type", 4);
  store.Add("N64 Rom Name", roms.File("game.z64").c_str());
  store.Add("GC Address", "127.0.0.1");
  store.Add("PC Address", "127.0.0.1");
  store.AddInt("PC Port", 0);
  EXPECT_FALSE(searched.Start(false));
  EXPECT_NE(log.Text().find("The emulator image " + second.File(EmulatorImageName) +
                            " could not be opened (No such file or directory); it is in none of "
                            "the folders looked in (" +
                            first.Folder() + ", " + second.Folder() +
                            "): put \"n64emu.gcm\" in "
                            "one of them, or give its path in \"Emulator Image\"\n"),
            std::string::npos)
      << log.Text();
  store.Add("Emulator Image", images.File(EmulatorImageName).c_str());
  EXPECT_TRUE(searched.Start(false)) << log.Text();
  EXPECT_EQ(searched.Control().CurrentSource()->GetSize(), RomWindowStart + 4096);
  EXPECT_TRUE(searched.Stop());
}

// An installed session makes the user's settings folder for its first save.
TEST(ChooseFoldersTest, TheFirstSaveMakesTheSettingsFolder) {
  TempDir home;
  const std::string settingsFolder = home.Folder() + "config/tarnwick/";
  ControlHarness harness;
  ServingSession session(harness.settings, harness.log,
                         SessionFolders{settingsFolder, home.Folder(), home.Folder()});
  session.AddDefaults();
  EXPECT_EQ(session.LoadSettings().file.status, SettingsFileStatus::Missing);
  const SettingsFileOutcome saved = session.Close(true);
  EXPECT_TRUE(saved.done) << saved.file.reason;
  EXPECT_TRUE(std::filesystem::is_regular_file(settingsFolder + "settings.ini"));
}

// A read-only "settings.ini" in the program's folder (left by a run as
// another user): the close keeps the settings in the user's folder, says
// where, and every later save goes there, merging with it; the next start
// reads that file.
TEST(ChooseFoldersTest, AReadOnlySettingsFileKeepsTheSettingsInTheUsersFolder) {
  TempDir program;
  TempDir config;
  const UserPlaces places{config.Folder(), {config.Folder()}, config.Folder()};
  const std::string readOnly = program.File("settings.ini");
  {
    SettingsStore old;
    AddDefaultSettings(old);
    old.SetInt(Setting::Delay, 30);
    ASSERT_TRUE(old.Save(readOnly.c_str()));
  }
  std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read);
  FileInfo info;
  ASSERT_TRUE(PathInfo(readOnly.c_str(), &info, nullptr));
  if (info.writable) {
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_all);
    GTEST_SKIP() << "a read-only file is writable to this process (root): run as another user "
                    "to check the settings kept in the user's folder";
  }
  EXPECT_EQ(ChooseFolders(program.Folder(), places).settings, program.Folder());

  ControlHarness harness;
  ServingSession session(harness.settings, harness.log,
                         SessionFolders{program.Folder(), program.Folder(), program.Folder()});
  session.SetSettingsFallback(config.Folder());
  session.AddDefaults();
  ASSERT_TRUE(session.LoadSettings().done);
  EXPECT_EQ(IntSetting(harness.settings, "Delay"), 30);
  harness.settings.SetInt(Setting::Frequency, 17);
  const SettingsFileOutcome first = session.SaveSettings();
  EXPECT_TRUE(first.done) << first.file.reason;
  EXPECT_EQ(first.keptIn, config.Folder());
  EXPECT_EQ(first.notWritten, readOnly);
  EXPECT_EQ(session.SettingsFile(), config.File("settings.ini"));
  SettingsStore kept;
  ASSERT_TRUE(kept.Load(config.File("settings.ini").c_str()));
  EXPECT_EQ(IntSetting(kept, "Delay"), 30);
  EXPECT_EQ(IntSetting(kept, "Frequency"), 17);

  // An edit of the kept file meanwhile stays through the next save.
  kept.SetInt(Setting::Delay, 44);
  ASSERT_TRUE(kept.Save(config.File("settings.ini").c_str()));
  harness.settings.SetInt(Setting::Frequency, 18);
  const SettingsFileOutcome second = session.Close(true);
  EXPECT_TRUE(second.done) << second.file.reason;
  EXPECT_EQ(second.keptIn, "");
  SettingsStore again;
  ASSERT_TRUE(again.Load(config.File("settings.ini").c_str()));
  EXPECT_EQ(IntSetting(again, "Delay"), 44);
  EXPECT_EQ(IntSetting(again, "Frequency"), 18);
  SettingsStore untouched;
  ASSERT_TRUE(untouched.Load(readOnly.c_str()));
  EXPECT_EQ(IntSetting(untouched, "Delay"), 30);
  EXPECT_NE(IntSetting(untouched, "Frequency"), 18);

  // The next start reads the user's file.
  EXPECT_EQ(ChooseFolders(program.Folder(), places).settings, config.Folder());
  std::filesystem::permissions(readOnly, std::filesystem::perms::owner_all);
}

}  // namespace
}  // namespace tarnwick::test
