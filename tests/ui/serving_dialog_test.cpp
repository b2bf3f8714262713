// "&Run Rom" end to end against the window system in memory: the dialog
// starts the server on 127.0.0.1, a console-sim reads the served disc and
// checks it byte for byte, and the dialog stops it again; failed starts and
// the close while serving.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "console_sim.h"
#include "fake_backend.h"
#include "log/message_log.h"
#include "platform/embedded_resource.h"
#include "settings/address_text.h"
#include "settings/setting_table.h"
#include "settings/settings_store.h"
#include "sources/disc_layout.h"
#include "sources/rom_disc_source.h"
#include "support/held_port.h"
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
        ", answering the console at " + TextSetting(settings, "GC Address") + "\r\n";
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

  // Reads [offset, offset + length) from the dialog's server, as a console
  // at `from` that asks `retries` times again before it gives up.
  std::vector<uint8_t> ReadServed(int32_t offset, int32_t length, const char* from = "127.0.0.1",
                                  int retries = 50) {
    sim::ConsoleSim console;
    sim::ConsoleSimOptions options;
    options.localAddress = from;
    options.maxRetries = retries;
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

// The "GC Address" that a new settings file holds: not this computer's
// console, and never sent to.
std::string DefaultConsoleAddress() {
  SettingsStore defaults;
  AddDefaultSettings(defaults);
  return defaults.Text(Setting::GcAddress);
}

// Whether the offer bar shows `offer` (its text) in the status line's place.
void ExpectOfferShown(FakeBackend& window, int32_t offer, bool shown) {
  EXPECT_EQ(window.IsControlShown(offer), shown) << offer;
  EXPECT_EQ(window.IsControlShown(kIdOfferAccept), shown);
  EXPECT_EQ(window.IsControlShown(kIdOfferDismiss), shown);
  EXPECT_EQ(window.IsControlShown(kIdStatus), !shown);
}

// A console at an address that "GC Address" does not name: the window offers
// to answer it, the answer is saved, and the running server serves it from
// its next request.
TEST_F(ServingDialog, TheConsoleFoundIsOfferedAndAnsweredWithoutARestart) {
  if (!SecondLoopbackSenderIsSeen()) {
    GTEST_SKIP() << kNoSecondLoopbackSender;
  }
  const std::string image = File("found.gcm");
  constexpr uint8_t kFoundSeed = 6;
  constexpr int32_t kFoundSize = 200000;
  ASSERT_TRUE(WritePatternFile(image, kFoundSize, kFoundSeed));
  WriteSettings(0, {{"Image Name", image}, {"GC Address", DefaultConsoleAddress()}});
  Open();
  Start();
  ExpectOfferShown(backend, kIdConsoleOffer, false);

  // Ignored, and named in the log; the worker's word reaches the window.
  EXPECT_TRUE(ReadServed(0, 4096, "127.0.0.2", 1).empty());
  backend.RunAllPosted();
  EXPECT_NE(backend.GetText(kIdLog).find("Read request from 127.0.0.2 ignored"), std::string::npos);
  ExpectOfferShown(backend, kIdConsoleOffer, true);
  EXPECT_NE(backend.GetText(kIdConsoleOffer).find("127.0.0.2"), std::string::npos);
  EXPECT_EQ(backend.GetText(kIdOfferAccept), "Answer this console");
  EXPECT_EQ(backend.GetText(kIdOfferDismiss), "Not now");

  backend.Click(kIdOfferAccept);
  ExpectOfferShown(backend, kIdConsoleOffer, false);
  EXPECT_EQ(TextSetting(settings, "GC Address"), "127.0.0.2");
  EXPECT_EQ(backend.controls[kIdGcAddress].address, 0x7F000002u);
  // Saved at once, beside what the file held.
  SettingsStore saved;
  ASSERT_TRUE(saved.Load(File("settings.ini").c_str()));
  EXPECT_EQ(TextSetting(saved, "GC Address"), "127.0.0.2");
  EXPECT_EQ(TextSetting(saved, "Image Name"), image);
  // Served byte for byte, with no press between.
  ASSERT_TRUE(dialog->Control().IsRunning());
  const std::vector<uint8_t> bytes = ReadServed(0, kFoundSize, "127.0.0.2");
  ASSERT_EQ(bytes.size(), size_t{kFoundSize});
  EXPECT_EQ(FirstDifferenceAt(bytes, 0, {kFoundSize, kFoundSeed, 0, 0}), -1);
  Stop();
}

// Each address is offered once while the window is open; "Not now" hides it,
// and a console found meanwhile is offered next.
TEST_F(ServingDialog, EachConsoleIsOfferedOnceAndNotNowHidesTheOffer) {
  WriteSettings(0, {{"GC Address", DefaultConsoleAddress()}});
  Open();
  const uint32_t second = ToNetworkOrder(0x7F000002u);
  const uint32_t third = ToNetworkOrder(0x7F000003u);
  // As the worker would tell it, from its own thread.
  std::thread worker([&] { dialog->Control().Advice().TellIgnoredSender(second, 0); });
  worker.join();
  backend.RunAllPosted();
  ExpectOfferShown(backend, kIdConsoleOffer, true);
  dialog->OfferConsole(third);
  dialog->OfferConsole(second);
  EXPECT_NE(backend.GetText(kIdConsoleOffer).find("127.0.0.2"), std::string::npos);
  backend.Click(kIdOfferDismiss);
  ExpectOfferShown(backend, kIdConsoleOffer, true);
  EXPECT_NE(backend.GetText(kIdConsoleOffer).find("127.0.0.3"), std::string::npos);
  backend.Click(kIdOfferDismiss);
  ExpectOfferShown(backend, kIdConsoleOffer, false);
  dialog->OfferConsole(second);
  dialog->OfferConsole(third);
  ExpectOfferShown(backend, kIdConsoleOffer, false);
  EXPECT_EQ(TextSetting(settings, "GC Address"), DefaultConsoleAddress());
}

// A "PC Address" that this computer lacks (192.0.2.1 is never any
// computer's; nothing is sent to it): the window offers the addresses it has
// and all of them, and the chosen one is saved and served on.
TEST_F(ServingDialog, APcAddressThisComputerLacksIsChosenFromItsAddresses) {
  if (!UnassignedAddressIsRefused()) {
    GTEST_SKIP() << kUnassignedAddressBound;
  }
  const std::string image = File("bound.gcm");
  constexpr uint8_t kBoundSeed = 8;
  ASSERT_TRUE(WritePatternFile(image, 50000, kBoundSeed));
  WriteSettings(0, {{"Image Name", image}, {"PC Address", "192.0.2.1"}});
  Open();
  backend.Click(kIdClearLog);
  backend.Click(kIdRunRom);
  ASSERT_FALSE(dialog->Control().IsRunning());
  EXPECT_NE(backend.GetText(kIdLog).find("Invalid address, address not avilable\r\n"),
            std::string::npos);
  ExpectOfferShown(backend, kIdAddressOffer, true);
  EXPECT_TRUE(backend.IsControlShown(kIdAddressList));
  EXPECT_EQ(backend.GetText(kIdOfferAccept), "Use this address");
  const std::vector<std::string>& entries = backend.controls[kIdAddressList].items;
  ASSERT_GE(entries.size(), 2u);
  EXPECT_EQ(entries.back(), "0.0.0.0: all of this computer's addresses");
  const auto loopback = std::find(entries.begin(), entries.end(), "127.0.0.1");
  ASSERT_NE(loopback, entries.end());
  EXPECT_EQ(std::find(entries.begin(), entries.end(), "192.0.2.1"), entries.end());

  backend.Pick(kIdAddressList, static_cast<int32_t>(loopback - entries.begin()));
  backend.Click(kIdOfferAccept);
  ExpectOfferShown(backend, kIdAddressOffer, false);
  EXPECT_FALSE(backend.IsControlShown(kIdAddressList));
  EXPECT_EQ(TextSetting(settings, "PC Address"), "127.0.0.1");
  SettingsStore saved;
  ASSERT_TRUE(saved.Load(File("settings.ini").c_str()));
  EXPECT_EQ(TextSetting(saved, "PC Address"), "127.0.0.1");
  // The start goes on with the chosen address.
  ASSERT_TRUE(dialog->Control().IsRunning());
  const std::vector<uint8_t> bytes = ReadServed(0, 50000);
  ASSERT_EQ(bytes.size(), size_t{50000});
  EXPECT_EQ(FirstDifferenceAt(bytes, 0, {50000, kBoundSeed, 0, 0}), -1);
  Stop();
}

// The pacing buttons, while serving, reach the worker's live settings as
// Delay does, and the file's pacing settings.
TEST_F(ServingDialog, ThePacingButtonsReachTheRunningServer) {
  const std::string image = File("paced.gcm");
  ASSERT_TRUE(WritePatternFile(image, 64 * 1024, 2));
  WriteSettings(0, {{"Image Name", image}, {"Delay", "20"}});
  Open();
  Start();
  const struct {
    int32_t button;
    bool even;
    bool automatic;
  } cases[] = {
      {kIdPaceAutomatic, false, true},
      {kIdPaceEven, true, false},
      {kIdPaceBursts, false, false},
      {kIdPaceAutomatic, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    backend.Click(c.button);
    const LiveConfig live = dialog->Control().Server().LiveSettings();
    EXPECT_EQ(live.pace.even, c.even);
    EXPECT_EQ(live.pace.automatic, c.automatic);
    // An absent setting reads as off.
    EXPECT_EQ(settings.Int(Setting::EvenPacing), c.even ? 1 : 0);
    EXPECT_EQ(settings.Int(Setting::AutoPace), c.automatic ? 1 : 0);
    ASSERT_EQ(ReadServed(0, 16 * 1024).size(), size_t{16 * 1024});
    EXPECT_EQ(dialog->Control().Server().Statistics().autoPacing, c.automatic);
  }
  // With Automatic the status line shows the pace found.
  backend.Tick();
  EXPECT_NE(backend.GetText(kIdStatus).find("pace "), std::string::npos)
      << backend.GetText(kIdStatus);
  Stop();
}

}  // namespace
}  // namespace tarnwick::test
