// tarnwick-serve's answers to the web page, through the page's interface, with a real
// serving session on 127.0.0.1 and console-sim reading what it serves.
#include "serve/serve_web_backend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "console_sim.h"
#include "expected_disc.h"
#include "log/message_log.h"
#include "platform/event.h"
#include "serve/log_tee.h"
#include "serve/serve_options.h"
#include "settings/settings_store.h"
#include "support/temp_dir.h"

namespace tarnwick::test {
namespace {

constexpr int32_t kImageSize = 12 * 1024 * 1024;  // reaches into the rom window
constexpr int32_t kRomSize = 64 * 1024;
// Where the emulator's disc holds the rom.
constexpr int32_t kRomWindowStart = 0xA0FA00;

// The pane behind the page's copy of the log: prints nowhere, asks the loop
// for a drain.
class QuietPane final : public LogPane {
 public:
  explicit QuietPane(Event& wakeEvent) : wake(wakeEvent) {}
  int32_t GetTextLength() override { return 0; }
  void SetSelection(int32_t, int32_t) override {}
  void ReplaceSelection(const char*, MessageKind) override {}
  void SetFocus() override {}
  void SetText(const char*) override {}
  void RequestDrain() override { wake.Signal(); }

 private:
  Event& wake;
};

// A serving session with its settings file, a rom folder, and a thread that
// plays tarnwick-serve's main loop: it owns the log's pane and runs the jobs.
class ServeWebBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(wake.Create());
    ASSERT_TRUE(WritePatternFile(images.File("n64emu.gcm"), kImageSize, 1));
    ASSERT_TRUE(WriteRomFile(roms.File("game.z64"), kRomSize, 2));
    ASSERT_TRUE(WriteFile(roms.File("notes.bin"),
                          "not a rom at all, just some words here\n"
                          "and more words to fill a header's room\n"));
    ASSERT_TRUE(WriteFile(settingsFolder.File("settings.ini"),
                          "[ GC Address ]\n127.0.0.1\n\n[ PC Address ]\n127.0.0.1\n\n"
                          "[ PC Port ]\n0\n\n[ Delay ]\n0\n\n[ Someone Else's ]\nkept\n\n"));
    serving.AddDefaults();
    ASSERT_TRUE(serving.LoadSettings().done);
    library.SetFolder(roms.Path());
    loop = std::thread([this] { Loop(); });
    // The log's texts reach the pane once the loop has it.
    while (!attached) {
      std::this_thread::yield();
    }
  }

  void TearDown() override {
    backend.Close();
    ending = true;
    wake.Signal();
    loop.join();
  }

  void Loop() {
    log.AttachView(&tee);
    attached = true;
    while (!ending) {
      wake.Wait();
      wake.Reset();
      if (paused) {
        continue;
      }
      log.DrainPending();
      backend.RunJobs();
    }
    if (serving.IsRunning()) {
      serving.Stop();
    }
    log.DetachView();
  }

  std::string IdOf(const std::string& fileName) {
    for (const RomEntry& entry : backend.Library(false).entries) {
      if (entry.fileName == fileName) {
        return entry.id;
      }
    }
    ADD_FAILURE() << fileName << " is not in the library";
    return "";
  }

  std::vector<uint8_t> ReadRomWindow() {
    sim::ConsoleSimOptions options;
    options.serverPort = serving.Control().Server().BoundPort();
    options.replyTimeoutMs = 30;
    sim::ConsoleSim console;
    EXPECT_TRUE(console.Open(options)) << console.Error();
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(console.Read(kRomWindowStart, kRomSize, 1 << 15, &bytes, nullptr));
    return bytes;
  }

  void ExpectServed(const std::vector<uint8_t>& bytes) {
    sim::ExpectedDisc expected;
    ASSERT_TRUE(expected.Open(images.File("n64emu.gcm"), roms.File("game.z64")));
    int64_t mismatch = 0;
    ASSERT_TRUE(expected.Compare(kRomWindowStart, bytes, &mismatch));
    EXPECT_EQ(mismatch, -1);
  }

  static bool Has(const web::ActionResult& result, const std::string& part) {
    for (const std::string& message : result.messages) {
      if (message.find(part) != std::string::npos) {
        return true;
      }
    }
    return false;
  }

  TempDir settingsFolder;
  TempDir images;
  TempDir payloads;
  TempDir roms;
  Event wake;
  SettingsStore settings;
  MessageLog log;
  QuietPane pane{wake};
  LogTee tee{pane};
  ServingSession serving{
      settings, log, SessionFolders{settingsFolder.Folder(), images.Folder(), payloads.Folder()}};
  RomLibrary library;
  ServeWebBackend backend{
      serving,
      settings,
      log,
      tee,
      library,
      wake,
      ServeWebActions{[this] { return serving.Start(false); }, [this] { return serving.Stop(); }},
      std::chrono::milliseconds(500)};
  std::atomic<bool> ending{false};
  std::atomic<bool> paused{false};
  std::atomic<bool> attached{false};
  std::thread loop;
};

// The page's journey: choose, start, the console reads the rom, stop; a rom
// replaced in place is the one the next start serves.
TEST_F(ServeWebBackendTest, ChoosesStartsServesAndStops) {
  const std::string id = IdOf("game.z64");
  const web::ActionResult chosen = backend.Choose(id);
  EXPECT_TRUE(chosen.ok);
  EXPECT_TRUE(Has(chosen, "Rom chosen: " + roms.File("game.z64") + " (on the web page)"));
  EXPECT_NE(ReadFile(settingsFolder.File("settings.ini"))
                .find("[ N64 Rom Name ]\n" + roms.File("game.z64") + "\n"),
            std::string::npos);

  for (const uint8_t seed : {2, 9}) {
    SCOPED_TRACE(seed);
    ASSERT_TRUE(WriteRomFile(roms.File("game.z64"), kRomSize, seed));
    const web::ActionResult started = backend.Start();
    EXPECT_TRUE(started.ok);
    EXPECT_TRUE(Has(started, "Server started")) << ::testing::PrintToString(started.messages);
    EXPECT_TRUE(Has(started, "Serving on 127.0.0.1:"));
    ExpectServed(ReadRomWindow());
    const web::WebState state = backend.State(0);
    EXPECT_TRUE(state.serving);
    EXPECT_EQ(state.romId, id);
    EXPECT_EQ(state.romTitle, kRomFixtureTitle);
    EXPECT_EQ(state.romFile, "game.z64");
    EXPECT_GE(state.bytesServed, static_cast<uint64_t>(kRomSize));
    EXPECT_EQ(state.pace, "bursts");
    EXPECT_EQ(state.answering, "127.0.0.1");
    EXPECT_FALSE(state.lastRequest.empty());
    EXPECT_FALSE(backend.Start().ok);  // serving already
    const web::ActionResult stopped = backend.Stop();
    EXPECT_TRUE(stopped.ok);
    EXPECT_TRUE(Has(stopped, "Server stopped"));
    EXPECT_FALSE(backend.State(0).serving);
  }
  EXPECT_FALSE(backend.Stop().ok);  // not serving
}

// An id that names no rom, or a file that is refused: nothing is chosen.
TEST_F(ServeWebBackendTest, ARefusedOrUnknownRomIsNotChosen) {
  RomEntry refused;
  ASSERT_TRUE(library.Find(IdOf("notes.bin"), &refused));
  ASSERT_FALSE(refused.refused.empty());
  const struct {
    std::string id;
    std::string message;
  } cases[] = {
      {"0000000000000000", "the library has no rom"},
      {"../settings.ini", "the library has no rom"},
      {roms.File("game.z64"), "the library has no rom"},
      {refused.id, refused.refused},
  };
  const std::string before = settings.Text(Setting::N64RomName);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const web::ActionResult result = backend.Choose(c.id);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(Has(result, c.message)) << ::testing::PrintToString(result.messages);
    EXPECT_EQ(backend.State(0).romFile, "");
  }
  EXPECT_EQ(settings.Text(Setting::N64RomName), before);
}

// Changes as a table: a good one is set and saved with the rest of the file
// kept; any refused value changes nothing, with the table's message.
TEST_F(ServeWebBackendTest, ChangesSettingsAllOrNothing) {
  using Values = std::vector<std::pair<std::string, std::string>>;
  const struct Case {
    Values values;
    bool ok;
    // The field refused and its message; empty when taken.
    std::string field;
    std::string message;
    // Settings as they are afterwards.
    Values after;
  } cases[] = {
      {{{"Delay", "5"}, {"Frequency", "8"}}, true, "", "", {{"Delay", "5"}, {"Frequency", "8"}}},
      {{{"Delay", "7"}, {"Cache", "101"}},
       false,
       "Cache",
       "Cache must be between 0 and 100",
       {{"Delay", "5"}, {"Cache", "4"}}},
      {{{"GC Address", "192.168.1"}},
       false,
       "GC Address",
       "\"GC Address\" needs an IPv4 address such as 192.168.1.32, not \"192.168.1\"",
       {{"GC Address", "127.0.0.1"}}},
      {{{"N64 Rom Name", "/etc/passwd"}},
       false,
       "N64 Rom Name",
       "\"N64 Rom Name\" is not a setting that the web page changes",
       {{"N64 Rom Name", ""}}},
      {{{"Pacing", "Even"}}, true, "", "", {{"Even Pacing", "1"}}},
      {{{"Pacing", "Auto"}, {"Convert Rom", "1"}},
       true,
       "",
       "",
       {{"Even Pacing", "0"}, {"Auto Pace", "1"}, {"Convert Rom", "1"}}},
      {{{"Pacing", "Fast"}},
       false,
       "Pacing",
       "Pacing must be Bursts, Even or Auto, not \"Fast\"",
       {{"Auto Pace", "1"}}},
      {{{"Pacing", "Bursts"}}, true, "", "", {{"Even Pacing", "0"}, {"Auto Pace", "0"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values.front().first + "=" + c.values.front().second);
    const web::ActionResult result = backend.ChangeSettings(c.values);
    EXPECT_EQ(result.ok, c.ok) << ::testing::PrintToString(result.messages);
    if (c.field.empty()) {
      EXPECT_TRUE(result.fieldErrors.empty());
      EXPECT_TRUE(Has(result, "Settings saved in " + serving.SettingsFile()));
    } else {
      ASSERT_EQ(result.fieldErrors.size(), 1u);
      EXPECT_EQ(result.fieldErrors[0].first, c.field);
      EXPECT_EQ(result.fieldErrors[0].second, c.message);
    }
    for (const auto& [name, value] : c.after) {
      Setting setting{};
      ASSERT_TRUE(FindSetting(name.c_str(), &setting)) << name;
      EXPECT_EQ(settings.Text(setting), value) << name;
    }
  }
  const std::string file = ReadFile(settingsFolder.File("settings.ini"));
  EXPECT_NE(file.find("[ Delay ]\n5\n"), std::string::npos) << file;
  EXPECT_NE(file.find("[ Someone Else's ]\nkept\n"), std::string::npos) << file;
  // The fields the page shows, with the pacing as a choice.
  std::vector<std::string> names;
  for (const web::SettingField& field : backend.Settings()) {
    names.push_back(field.name);
    if (field.name == "Delay") {
      EXPECT_EQ(field.kind, "range");
      EXPECT_EQ(field.value, "5");
      EXPECT_EQ(field.highest, 1000);
    }
    if (field.name == "Pacing") {
      EXPECT_EQ(field.value, "Bursts");
      EXPECT_EQ(field.choices, (std::vector<std::string>{"Bursts", "Even", "Auto"}));
    }
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"GC Address", "PC Address", "GC Port", "PC Port", "Delay",
                                      "Frequency", "Cache", "Echo", "Convert Rom", "Pacing"}));
}

// The command line's settings hold for the run only: the page's saves keep
// them out of the file until the page itself changes one.
TEST_F(ServeWebBackendTest, ThePagesSavesLeaveOutTheCommandLinesSettings) {
  const char* arguments[] = {"--web", "127.0.0.1:8080", "--delay",
                             "9",     "--rom-folder",   "/srv/roms"};
  ServeOptions options;
  std::string error;
  ASSERT_EQ(ParseServeOptions(6, arguments, &options, &error), ServeCommand::Serve) << error;
  ApplyServeOptions(options, settings);
  ASSERT_EQ(settings.Text(Setting::Delay), "9");

  const struct {
    std::vector<std::pair<std::string, std::string>> change;
    std::vector<std::string> found;
    std::vector<std::string> missing;
  } steps[] = {
      {{{"Cache", "7"}},
       {"[ Cache ]\n7\n", "[ Delay ]\n0\n", "[ Someone Else's ]\nkept\n"},
       {"[ Web Page ]", "[ Rom Folder ]", "[ Delay ]\n9\n"}},
      // Changed on the page, the setting is saved as any other.
      {{{"Delay", "5"}}, {"[ Cache ]\n7\n", "[ Delay ]\n5\n"}, {"[ Web Page ]", "[ Rom Folder ]"}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.change.front().first);
    const web::ActionResult result = backend.ChangeSettings(step.change);
    ASSERT_TRUE(result.ok) << ::testing::PrintToString(result.messages);
    const std::string file = ReadFile(settingsFolder.File("settings.ini"));
    for (const std::string& part : step.found) {
      EXPECT_NE(file.find(part), std::string::npos) << part << " in\n" << file;
    }
    for (const std::string& part : step.missing) {
      EXPECT_EQ(file.find(part), std::string::npos) << part << " in\n" << file;
    }
  }
  // The run goes on with them.
  EXPECT_EQ(settings.Text(Setting::WebPage), "127.0.0.1:8080");
  EXPECT_EQ(settings.Text(Setting::RomFolder), "/srv/roms");
}

// The log as the page shows it: whole lines with their failure marks, the
// last 200, each after the serial asked for.
TEST_F(ServeWebBackendTest, TheLogKeepsTheLast200LinesWithTheirFailures) {
  for (int line = 1; line <= 250; ++line) {
    if (line % 50 == 0) {
      log.Fail("failed line %d\n", line);
    } else {
      log.Printf("line %d\n\n", line);
    }
  }
  log.Printf("partial ");
  log.Printf("....");
  log.Printf("end\n");
  std::vector<web::LogLine> lines = backend.State(0).log;
  ASSERT_EQ(lines.size(), 200u);
  EXPECT_EQ(lines.front().text, "line 52");
  EXPECT_EQ(lines.back().text, "partial end");
  EXPECT_FALSE(lines.back().failure);
  EXPECT_EQ(lines[lines.size() - 2].text, "failed line 250");
  EXPECT_TRUE(lines[lines.size() - 2].failure);
  for (size_t at = 1; at < lines.size(); ++at) {
    EXPECT_EQ(lines[at].serial, lines[at - 1].serial + 1);
  }
  const uint64_t last = lines.back().serial;
  EXPECT_TRUE(backend.State(last).log.empty());
  lines = backend.State(last - 2).log;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "failed line 250");
}

// A main loop that does not come to the job: the call gives up as busy,
// and the job never runs later.
TEST_F(ServeWebBackendTest, ACallGivesUpWhileTheMainLoopIsBusy) {
  const std::string id = IdOf("game.z64");
  paused = true;
  const auto asked = std::chrono::steady_clock::now();
  const web::ActionResult result = backend.Choose(id);
  EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(500));
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.messages, std::vector<std::string>{"The program is busy; try again"});
  paused = false;
  EXPECT_EQ(backend.State(0).romFile, "");
  EXPECT_EQ(settings.Text(Setting::N64RomName), "");
  // Once closed, a call answers at once.
  backend.Close();
  EXPECT_FALSE(backend.Start().ok);
}

// Only the console that the page offers can be answered.
TEST_F(ServeWebBackendTest, AnswersOnlyAnOfferedConsole) {
  const web::ActionResult result = backend.AnswerConsole("127.0.0.1");
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(Has(result, "asked for the disc"));
  EXPECT_EQ(backend.State(0).ignoredSender, "");
}

}  // namespace
}  // namespace tarnwick::test
