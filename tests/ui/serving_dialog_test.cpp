// "&Run Rom" end to end against the window system in memory: the dialog
// starts the server on 127.0.0.1, a console-sim reads the served disc and
// checks it byte for byte, and the dialog stops it again; failed starts and
// the close while serving.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "console_sim.h"
#include "fake_backend.h"
#include "log/message_log.h"
#include "platform/embedded_resource.h"
#include "settings/settings_store.h"
#include "sources/disc_layout.h"
#include "sources/rom_disc_source.h"
#include "support/rom_disc_fixture.h"
#include "support/setting_values.h"
#include "support/temp_dir.h"
#include "ui/main_dialog.h"
#include "ui/resource_ids.h"

namespace tarnwick::test {
namespace {

using namespace res;

constexpr uint8_t kImageSeed = 5;
// The emulator image: patterned bytes, then zeros (a hole in the file) up to
// past the rom window, as a real image reaches.
constexpr int32_t kImageSize = 128 * 1024 + 100;
constexpr int64_t kImageFileSize = RomWindowEnd + 4096;

// Disabled while serving.
constexpr int32_t kLocked[] = {kIdCache,     kIdCacheSpin, kIdImageName, kIdRomName,  kIdSptiDrive,
                               kIdAspiDrive, kIdBrowse,    kIdImageFile, kIdDiscAspi, kIdDiscSpti};

const char kIdleCaption[] = "Tarnwick v1.0 beta  ::  Orvale";

bool StartsWith(const std::string& text, const std::string& start) {
  return text.rfind(start, 0) == 0;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool PayloadsBuiltIn() {
  ResourceBytes bytes;
  return FindResource(141, &bytes);
}

// The first offset where `bytes`, read at `offset`, differ from the disc's; -1 if none.
int64_t FirstDifferenceAt(const std::vector<uint8_t>& bytes, int32_t offset,
                          const RomDiscFixture& disc) {
  const int64_t index =
      FirstDifference(bytes.data(), RomDiscBytes(disc, offset, static_cast<int64_t>(bytes.size())));
  return index < 0 ? -1 : offset + index;
}

// The emulator image with a rom of `romSize` bytes in its window.
RomDiscFixture RomDisc(int64_t romSize, uint8_t romSeed) {
  return {kImageSize, kImageSeed, romSize, romSeed};
}

class ServingDialog : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string image = folder->File(EmulatorImageName);
    ASSERT_TRUE(WritePatternFile(image, kImageSize, kImageSeed));
    std::error_code error;
    std::filesystem::resize_file(image, kImageFileSize, error);
    ASSERT_FALSE(error);
  }
  static void TearDownTestSuite() { std::remove(folder->File(EmulatorImageName).c_str()); }
  void TearDown() override { std::remove(File("settings.ini").c_str()); }

  static std::string File(const char* name) { return folder->File(name); }

  // Only 127.0.0.1, on a port the system picks; then `more`.
  static void WriteSettings(int imageType,
                            const std::vector<std::pair<const char*, std::string>>& more) {
    SettingsStore store;
    AddDefaultSettings(store);
    std::vector<std::pair<const char*, std::string>> values = {
        {"GC Address", "127.0.0.1"},
        {"PC Address", "127.0.0.1"},
        {"PC Port", "0"},
        {"Cache", "1"},
        {"Delay", "0"},
        {"Echo", "0"},
        {"Image Type", std::to_string(imageType)}};
    values.insert(values.end(), more.begin(), more.end());
    for (const auto& [name, value] : values) {
      store.Set(name, value.c_str());
    }
    ASSERT_TRUE(store.Save(File("settings.ini").c_str()));
  }

  void Open() {
    const std::string place = folder->Folder();
    dialog =
        std::make_unique<MainDialog>(backend, settings, log, SessionFolders{place, place, place});
    ASSERT_TRUE(dialog->Create());
  }

  void Start() {
    backend.Click(kIdClearLog);
    backend.Click(kIdRunRom);
    ASSERT_TRUE(dialog->Control().IsRunning());
    EXPECT_EQ(backend.GetText(kIdRunRom), "&Stop Server");
    // The title tells what has been served while serving, and so does the
    // status line, which no window frame cuts short.
    EXPECT_EQ(backend.caption,
              std::string(kIdleCaption) + "  ::  0.0 MiB served, 0.00 MB/s, 0 resends");
    EXPECT_TRUE(EndsWith(backend.caption, backend.GetText(kIdStatus)));
    EXPECT_TRUE(StartsWith(backend.GetText(kIdStatus), "0.0 MiB served, "));
    // The rom disc tells its rom between the start lines.
    const std::string started =
        std::regex_replace(backend.GetText(kIdLog), std::regex("(^|\n)Rom \"[^\n]*\n"), "$1");
    // Where it listens and whom it answers, as tarnwick-serve says it.
    const std::string serving =
        "Serving on 127.0.0.1:" + std::to_string(dialog->Control().Server().BoundPort()) +
        ", answering the console at 127.0.0.1\r\n";
    EXPECT_TRUE(StartsWith(started, "\r\nStarting server...\r\nServer started\r\n\r\n" + serving))
        << started;
    if (!PayloadsBuiltIn()) {
      EXPECT_NE(backend.GetText(kIdLog).find("Loader not sent: "), std::string::npos);
    }
    for (const int32_t id : kLocked) {
      EXPECT_FALSE(backend.IsControlEnabled(id)) << id;
    }
    // What the worker takes as it serves stays open to change.
    for (const int32_t id : {kIdDelay, kIdDelaySpin, kIdFrequency, kIdFrequencySpin, kIdEcho,
                             kIdClearLog, kIdRunRom}) {
      EXPECT_TRUE(backend.IsControlEnabled(id)) << id;
    }
  }

  void Stop() {
    backend.Click(kIdClearLog);
    backend.Click(kIdRunRom);
    ASSERT_FALSE(dialog->Control().IsRunning());
    EXPECT_EQ(backend.GetText(kIdRunRom), "&Run Rom");
    EXPECT_EQ(backend.caption, kIdleCaption);
    // The run's summary stays in the status line until the next start.
    EXPECT_TRUE(StartsWith(backend.GetText(kIdStatus), "Served ")) << backend.GetText(kIdStatus);
    EXPECT_TRUE(
        EndsWith(backend.GetText(kIdLog), "\r\nStopping server...\r\nServer stopped\r\n\r\n"));
    for (const int32_t id : kLocked) {
      EXPECT_TRUE(backend.IsControlEnabled(id)) << id;
    }
    // Enabled again, yet the rom disc view hides the other kinds' controls.
    for (const int32_t id : {kIdImageName, kIdSptiDrive, kIdAspiDrive}) {
      EXPECT_FALSE(backend.IsControlShown(id)) << id;
    }
    EXPECT_TRUE(backend.IsControlShown(kIdRomName));
    EXPECT_TRUE(backend.IsControlShown(kIdBrowse));
  }

  // Reads [offset, offset + length) from the dialog's server.
  std::vector<uint8_t> ReadServed(int32_t offset, int32_t length) {
    sim::ConsoleSim console;
    sim::ConsoleSimOptions options;
    options.serverPort = dialog->Control().Server().BoundPort();
    options.replyTimeoutMs = 50;
    std::vector<uint8_t> bytes;
    if (!console.Open(options)) {
      ADD_FAILURE() << "console-sim: " << console.Error();
      return bytes;
    }
    sim::ReadStats stats;
    if (!console.Read(offset, length, 64 * 1024, &bytes, &stats)) {
      bytes.clear();
    }
    return bytes;
  }

  static inline std::unique_ptr<TempDir> folder = std::make_unique<TempDir>();
  MessageLog log;
  SettingsStore settings;
  FakeBackend backend;
  std::unique_ptr<MainDialog> dialog;
};

TEST_F(ServingDialog, RunRomServesAnImageFile) {
  const std::string image = File("plain.gcm");
  constexpr uint8_t kPlainSeed = 3;
  ASSERT_TRUE(WritePatternFile(image, 300000, kPlainSeed));
  WriteSettings(0, {{"Image Name", image}});
  Open();
  Start();
  const std::vector<uint8_t> bytes = ReadServed(0, 300000);
  ASSERT_EQ(bytes.size(), size_t{300000});
  EXPECT_EQ(FirstDifferenceAt(bytes, 0, {300000, kPlainSeed, 0, 0}), -1);
  // 300,000 bytes served; the title and the status line catch up at the refresh.
  backend.Tick();
  EXPECT_NE(backend.caption.find("  ::  0.3 MiB served, "), std::string::npos) << backend.caption;
  EXPECT_TRUE(StartsWith(backend.GetText(kIdStatus), "0.3 MiB served, "));
  EXPECT_TRUE(EndsWith(backend.caption, backend.GetText(kIdStatus)));
  Stop();
}

TEST_F(ServingDialog, RunRomServesTheRomDisc) {
  const std::string rom = File("game.z64");
  constexpr int32_t kRomSize = 100000;
  constexpr uint8_t kRomSeed = 9;
  ASSERT_TRUE(WriteRomFile(rom, kRomSize, kRomSeed));
  WriteSettings(4, {{"N64 Rom Name", rom}});
  Open();
  Start();
  const RomDiscFixture expected = RomDisc(kRomSize, kRomSeed);
  const std::vector<uint8_t> start = ReadServed(0, kImageSize);
  ASSERT_EQ(start.size(), size_t{kImageSize});
  EXPECT_EQ(FirstDifferenceAt(start, 0, expected), -1);
  // Across the window's start, the rom's end and the 0xFF fill after it.
  const int32_t from = RomWindowStart - 4096;
  const int32_t length = 4096 + kRomSize + 8192;
  const std::vector<uint8_t> windowBytes = ReadServed(from, length);
  ASSERT_EQ(windowBytes.size(), size_t(length));
  EXPECT_EQ(FirstDifferenceAt(windowBytes, from, expected), -1);
  Stop();
}

// The worker takes what the dialog changes while it serves, without a restart.
TEST_F(ServingDialog, EchoTurnedOnWhileServingMarksTheNextRequest) {
  const std::string image = File("echoed.gcm");
  ASSERT_TRUE(WritePatternFile(image, 64 * 1024, 4));
  WriteSettings(0, {{"Image Name", image}});
  Open();
  Start();
  ASSERT_EQ(ReadServed(0, 1024).size(), size_t{1024});
  backend.RunAllPosted();
  EXPECT_FALSE(EndsWith(backend.GetText(kIdLog), ".")) << backend.GetText(kIdLog);
  backend.Click(kIdEcho);
  EXPECT_EQ(backend.GetCheck(kIdEcho), 1);
  ASSERT_EQ(ReadServed(0, 1024).size(), size_t{1024});
  backend.RunAllPosted();
  EXPECT_TRUE(EndsWith(backend.GetText(kIdLog), ".")) << backend.GetText(kIdLog);
  Stop();
}

TEST_F(ServingDialog, ASecondStartServesTheChangedRom) {
  const std::string first = File("first.v64");
  const std::string second = File("second.v64");
  ASSERT_TRUE(WriteRomFile(first, 5000, 11));
  ASSERT_TRUE(WriteRomFile(second, 7000, 12));
  WriteSettings(4, {{"N64 Rom Name", first}});
  Open();
  Start();
  std::vector<uint8_t> bytes = ReadServed(RomWindowStart, 8192);
  ASSERT_EQ(bytes.size(), size_t{8192});
  EXPECT_EQ(FirstDifferenceAt(bytes, RomWindowStart, RomDisc(5000, 11)), -1);
  Stop();

  // The operator types the other rom's path over the first.
  backend.Type(kIdRomName, second);
  EXPECT_EQ(TextSetting(settings, "N64 Rom Name"), second);
  Start();
  bytes = ReadServed(RomWindowStart, 8192);
  ASSERT_EQ(bytes.size(), size_t{8192});
  EXPECT_EQ(FirstDifferenceAt(bytes, RomWindowStart, RomDisc(7000, 12)), -1);
  Stop();
}

TEST_F(ServingDialog, FailedStartsPrintTheirReason) {
  const struct {
    int imageType;
    bool romExists;
    const char* reason;  // "{rom}" stands for the rom's path
  } cases[] = {
      {1, true, "Unsupported image type\r\n"},
      {9, true, "Unknown image type\r\n"},
      {4, false,
       "Error opening N64 Rom file\r\nThe rom {rom} (\"N64 Rom Name\") could not be opened (No "
       "such file or directory)\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.imageType);
    const std::string rom = File(c.romExists ? "present.z64" : "absent.z64");
    std::string reason = c.reason;
    const size_t mark = reason.find("{rom}");
    if (mark != std::string::npos) {
      reason.replace(mark, 5, rom);
    }
    if (c.romExists) {
      ASSERT_TRUE(WriteRomFile(rom, 4096, 1));
    }
    WriteSettings(c.imageType, {{"N64 Rom Name", rom}});
    MessageLog startLog;
    SettingsStore store;
    FakeBackend window;
    const std::string place = folder->Folder();
    MainDialog main{window, store, startLog, SessionFolders{place, place, place}};
    ASSERT_TRUE(main.Create());
    window.Click(kIdClearLog);
    window.Click(kIdRunRom);
    EXPECT_EQ(window.GetText(kIdLog),
              "\r\nStarting server...\r\n" + reason + "Error starting server...\r\n\r\n");
    EXPECT_FALSE(main.Control().IsRunning());
    EXPECT_EQ(window.GetText(kIdRunRom), "&Run Rom");
    for (const int32_t id : {kIdCache, kIdCacheSpin, kIdRomName, kIdBrowse}) {
      EXPECT_TRUE(window.IsControlEnabled(id)) << id;
    }
    // Types 1 and 9 leave no source behind; a rom that is not there leaves
    // the unopened rom disc.
    EXPECT_EQ(main.Control().CurrentSource() != nullptr, c.imageType == 4);
    window.events->CloseRequested();
  }
}

TEST_F(ServingDialog, ClosingWhileServingStopsAndSaves) {
  const std::string rom = File("served.n64");
  ASSERT_TRUE(WriteRomFile(rom, 2048, 4));
  WriteSettings(4, {{"N64 Rom Name", rom}});
  Open();
  Start();
  // Delay stays open while serving: the change reaches the store and the file.
  backend.Type(kIdDelay, "7");
  EXPECT_EQ(IntSetting(settings, "Delay"), 7);
  backend.events->CloseRequested();
  EXPECT_EQ(backend.ended, kIdCancel);
  EXPECT_FALSE(dialog->Control().IsRunning());
  EXPECT_EQ(dialog->Control().CurrentSource(), nullptr);
  EXPECT_EQ(backend.GetText(kIdLog).find("Stopping server"), std::string::npos);
  EXPECT_EQ(backend.GetText(kIdLog).find("Server stopped"), std::string::npos);
  SettingsStore saved;
  ASSERT_TRUE(saved.Load(File("settings.ini").c_str()));
  EXPECT_EQ(IntSetting(saved, "Delay"), 7);
  EXPECT_EQ(TextSetting(saved, "N64 Rom Name"), rom);
  EXPECT_EQ(TextSetting(saved, "PC Address"), "127.0.0.1");
}

}  // namespace
}  // namespace tarnwick::test
