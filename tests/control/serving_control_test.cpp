// Starting and stopping through the run button's two paths, serving image
// files to a console on 127.0.0.1.
#include <gtest/gtest.h>

#include <cstdint>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "control/control_harness.h"
#include "control/transfer_report.h"
#include "server/server_harness.h"
#include "sources/rom_disc_source.h"
#include "support/held_port.h"
#include "support/temp_dir.h"

namespace tarnwick::test {
namespace {

// The complete log of a clean start. The tests join this text and the two below and compare the
// log as a whole, so an extra line fails them.
const std::string kStarted = "\nStarting server...\nServer started\n\n";
const std::string kStopped = "\nStopping server...\nServer stopped\n\n";
const std::string kStartFailed = "Error starting server...\n\n";

// Sizes that are no multiple of a block or of 32 bytes.
constexpr int32_t kFirstSize = 40 * 1024 + 77;
// Differs from the first size, so the two images cannot be confused by length either.
constexpr int32_t kSecondSize = 23 * 1024 + 5;

// As unsigned bytes, the form in which the harness returns what the console read.
std::vector<uint8_t> FileBytes(const std::string& path) {
  const std::string text = ReadFile(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Two image files of different sizes and contents.
class ServingControlTest : public ::testing::Test {
 protected:
  // Image Type 0 serves the file named by "Image Name". Tests that want the second image change
  // that setting and press Start again.
  void SetUp() override {
    ASSERT_TRUE(WritePatternFile(first, kFirstSize, 1));
    ASSERT_TRUE(WritePatternFile(second, kSecondSize, 2));
    harness.settings.AddInt("Image Type", 0);
    harness.settings.Add("Image Name", first.c_str());
  }

  // A source that is kept but no longer open.
  bool SourceKeptClosed() {
    ImageSource* source = harness.control.CurrentSource();
    // The null check comes first: after a refused stop, or a start with an unknown type, there is
    // no source to ask.
    return source != nullptr && source->GetSize() == -1;
  }

  TempDir dir;
  const std::string first = dir.File("first.iso");
  const std::string second = dir.File("second.iso");
  // Declared last and so destroyed first: a server still running is stopped before the folder with
  // its images is removed.
  ControlHarness harness;
};

TEST_F(ServingControlTest, StartServesTheImageAndStopClosesItButKeepsIt) {
  ASSERT_TRUE(harness.control.PressStart());
  EXPECT_EQ(harness.log.Text(), kStarted);
  ASSERT_TRUE(harness.control.IsRunning());
  EXPECT_EQ(harness.Read(0, kFirstSize), FileBytes(first));

  // Clears the start's lines, so that the next comparison sees those of the stop alone.
  harness.log.Reset();
  EXPECT_TRUE(harness.control.PressStop());
  EXPECT_EQ(harness.log.Text(), kStopped);
  EXPECT_FALSE(harness.control.IsRunning());
  EXPECT_FALSE(harness.control.Server().IsInitialised());
  EXPECT_TRUE(SourceKeptClosed());
}

// The stop's summary averages over the time spent serving: the half second
// before the console's first request and the half second after its last
// reply do not count as slow serving.
TEST_F(ServingControlTest, TheSummaryAveragesOverTheTimeSpentServing) {
  using Clock = std::chrono::steady_clock;
  ASSERT_TRUE(harness.control.PressStart());
  // The clock starts once the server runs and is read after the stop, so the time measured takes
  // in both waits: a little over one second.
  const Clock::time_point started = Clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(harness.Read(0, kFirstSize), FileBytes(first));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(harness.control.PressStop());
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  const std::string summary = FormatSummary(harness.control.Server().Statistics(), seconds);
  double over = 0;
  double serving = 0;
  double average = 0;
  // Fields marked with * are read but neither stored nor counted, so the 3 stands for the three
  // times and rates kept. A summary in other words stops the match early and gives a smaller
  // count.
  ASSERT_EQ(std::sscanf(summary.c_str(),
                        "Served %*f MiB in %*d requests and %*d resends over %lf s, %lf s of it "
                        "serving (%lf MB/s average)",
                        &over, &serving, &average),
            3)
      << summary;
  // The whole run is still told in full; only the part spent serving leaves out the waits. The
  // margin covers rounding in the text and the time between the two clock readings.
  EXPECT_NEAR(over, seconds, 0.05) << summary;
  // If the run took 1.02 s, for example, serving may show at most 0.07 s. The 41037 bytes over the
  // 0.02 s left without the waits make about 2.05 MB/s; averaged over the whole run they would
  // make only 0.04.
  EXPECT_LE(serving, seconds - 1.0 + 0.05) << summary;
  // At least the rate over the wall time without the two waits.
  EXPECT_GE(average, kFirstSize / (seconds - 1.0) / 1e6 - 0.005) << summary;
}

TEST_F(ServingControlTest, StartAfterStopServesTheChangedImage) {
  ASSERT_TRUE(harness.control.PressStart());
  EXPECT_EQ(harness.Read(0, kFirstSize), FileBytes(first));
  ASSERT_TRUE(harness.control.PressStop());

  // Changed while the server is stopped: the next start has to read the setting anew and not open
  // the source it kept.
  harness.settings.Set("Image Name", second.c_str());
  ASSERT_TRUE(harness.control.PressStart());
  EXPECT_EQ(harness.Read(0, kSecondSize), FileBytes(second));
  EXPECT_EQ(harness.log.Text(), kStarted + kStopped + kStarted);
}

TEST_F(ServingControlTest, StopRightAfterEachStartSucceeds) {
  // The worker may not have begun yet when the stop comes.
  std::string expected;
  for (int run = 0; run < 5; ++run) {
    ASSERT_TRUE(harness.control.PressStart());
    // No request in between, so each stop has to end a worker that has done nothing, and each
    // following start has to find the port free again.
    ASSERT_TRUE(harness.control.PressStop());
    expected += kStarted + kStopped;
  }
  EXPECT_EQ(harness.log.Text(), expected);
  EXPECT_FALSE(harness.control.Server().IsInitialised());
}

TEST_F(ServingControlTest, StartWhileServingIsRefusedAndServingGoesOn) {
  ASSERT_TRUE(harness.control.PressStart());
  harness.log.Reset();
  // The setting already names the second image when the refused start comes, so a start that
  // swapped the source before checking would be caught by the read at the end.
  harness.settings.Set("Image Name", second.c_str());
  EXPECT_FALSE(harness.control.PressStart());
  EXPECT_EQ(harness.log.Text(),
            "\nStarting server...\nCan't start server, Server already running\n" + kStartFailed);
  // Failures leaves out the progress line "Starting server..." and holds the reason and the
  // closing line only.
  EXPECT_EQ(harness.log.Failures(), "Can't start server, Server already running\n" + kStartFailed);
  EXPECT_TRUE(harness.control.IsRunning());
  // Still the first image, from a source that was not deleted.
  EXPECT_EQ(harness.Read(0, kFirstSize), FileBytes(first));
}

TEST_F(ServingControlTest, StopWhenNotRunningIsRefused) {
  EXPECT_FALSE(harness.control.PressStop());
  EXPECT_EQ(harness.log.Text(),
            "\nStopping server...\nCan't stop server, Server not running\n"
            "Error stopping server...\n\n");
  EXPECT_EQ(harness.log.Failures(),
            "Can't stop server, Server not running\nError stopping server...\n\n");
  // Nothing was ever started, and a refused stop makes no source.
  EXPECT_EQ(harness.control.CurrentSource(), nullptr);
}

TEST_F(ServingControlTest, StartAfterTheWorkerEndedByItselfServesTheNewSource) {
  ASSERT_TRUE(harness.control.PressStart());
  // An empty datagram makes the worker end by itself, with no stop from the control.
  ASSERT_TRUE(harness.SendEmptyDatagram());
  // The worker ends on its own thread some time after the datagram is sent, so the test has to
  // wait for it.
  ASSERT_TRUE(WaitUntil([&] { return !harness.control.IsRunning(); }));
  // Still set up on the first image: the window's next press takes the
  // start path.
  EXPECT_TRUE(harness.control.Server().IsInitialised());
  // Running and set up are two different things here: with the worker gone the stop is refused,
  // though the server still holds its setup.
  EXPECT_FALSE(harness.control.PressStop());

  harness.log.Reset();
  harness.settings.Set("Image Name", second.c_str());
  // This start has to release what the ended run left behind before it can set up the second
  // image; the log must show no sign of that.
  ASSERT_TRUE(harness.control.PressStart());
  EXPECT_EQ(harness.log.Text(), kStarted);
  EXPECT_EQ(harness.Read(0, kSecondSize), FileBytes(second));
  EXPECT_TRUE(harness.control.PressStop());
}

TEST_F(ServingControlTest, DeleteSourceReleasesAServerWhoseWorkerEnded) {
  ASSERT_TRUE(harness.control.PressStart());
  ASSERT_TRUE(harness.SendEmptyDatagram());
  ASSERT_TRUE(WaitUntil([&] { return !harness.control.IsRunning(); }));
  EXPECT_NE(harness.log.Text().find("Connection closed by client\n"), std::string::npos);

  // The server is still set up on the source, so it has to be released along with it or it would
  // go on pointing at a deleted object.
  harness.control.DeleteSource();
  EXPECT_FALSE(harness.control.Server().IsInitialised());
  EXPECT_EQ(harness.control.CurrentSource(), nullptr);
}

TEST_F(ServingControlTest, ControlGoesWhileServing) {
  // The destructor stops the worker before the source it reads goes.
  ASSERT_TRUE(harness.control.PressStart());
  // The test ends here on purpose of its name: the teardown that follows, with the worker still
  // running, is what it exercises.
  ASSERT_TRUE(harness.control.IsRunning());
}

// What a failed start leaves as the current source: none where the type gave no source to make, a
// closed one where the source was made and something failed afterwards.
enum class SourceAfter { None, KeptClosed };

// One way to spoil a setup that works, with the text and the source it must leave. The function
// also gets the path of a file that does not exist.
struct FailedStart {
  const char* name;
  std::function<void(SettingsStore&, const std::string& missingFile)> prepare;
  std::string reason;  // between "\nStarting server...\n" and the failure line
  SourceAfter source;
};

// Each case first starts and stops well, then spoils one thing and starts again. The log, the
// failures and the source left behind are checked, and the server must be neither running nor set
// up.
TEST_F(ServingControlTest, FailedStartsPrintTheirReasonAndStayIdle) {
  // Keeps its port taken for the whole test; the "port in use" case points "PC Port" at it.
  HeldPort held;
  // An existing file's path of exactly the longest length, then more: cut
  // to fit, it would open that file.
  std::string padded = dir.Path() + "/";
  // Fills the path to 1014 characters, which leaves room for the 9 of "first.iso". A "./" is added
  // while the length is below 1012, then single slashes, so the last steps cannot overshoot: 1011
  // becomes 1013 and then 1014. Neither changes which folder the path names.
  while (padded.size() + std::string("first.iso").size() < 1023) {
    padded += padded.size() + 11 < 1023 ? "./" : "/";
  }
  padded += "first.iso";
  ASSERT_EQ(padded.size(), 1023u);
  // Proves that the longest path opens, so a refusal of the longer one is due to its length alone.
  ASSERT_FALSE(ReadFile(padded).empty());
  // 1026 characters. The first 1023 are the path of a file that exists, so a name cut to fit would
  // start the server instead of failing.
  const std::string tooLong = padded + "ZZZ";
  const std::string openFailure =
      "Error initialising access to image file\nPlease check the image file path and try again\n";
  const std::string absent = dir.File("absent.iso");
  const std::string where = " in /cfg/settings.ini\n";
  // The functions that capture by reference use held, tooLong and the fixture, which all outlive
  // the loop below.
  const FailedStart cases[] = {
      {"folder type", [](SettingsStore& s, const std::string&) { s.SetInt("Image Type", 1); },
       "Unsupported image type\n", SourceAfter::None},
      {"unknown type", [](SettingsStore& s, const std::string&) { s.SetInt("Image Type", 9); },
       "Unknown image type\n", SourceAfter::None},
      {"no type", [](SettingsStore& s, const std::string&) { s.Remove("Image Type"); },
       "Unknown image type\n", SourceAfter::None},
      {"missing image file",
       [](SettingsStore& s, const std::string& missing) { s.Set("Image Name", missing.c_str()); },
       openFailure + "\"Image Name\" is " + absent +
           " (No such file or directory); change \"Image Name\"" + where,
       SourceAfter::KeptClosed},
      {"folder as image file",
       [this](SettingsStore& s, const std::string&) { s.Set("Image Name", dir.Path().c_str()); },
       openFailure + "\"Image Name\" is " + dir.Path() +
           " (Is a directory); change \"Image Name\"" + where,
       SourceAfter::KeptClosed},
      {"no image name", [](SettingsStore& s, const std::string&) { s.Remove("Image Name"); },
       openFailure + "\"Image Name\" is empty: set it in the window or" + where,
       SourceAfter::KeptClosed},
      {"image name too long to open",
       [&tooLong](SettingsStore& s, const std::string&) { s.Set("Image Name", tooLong.c_str()); },
       "Error: the \"Image Name\" setting is longer than 1023 characters; give a shorter path\n",
       SourceAfter::KeptClosed},
      {"no aspi drive", [](SettingsStore& s, const std::string&) { s.SetInt("Image Type", 2); },
       "Error initialising aspi access to disc\n\"Aspi Drive\" is empty: set it in the window or" +
           where,
       SourceAfter::KeptClosed},
      {"no spti drive", [](SettingsStore& s, const std::string&) { s.SetInt("Image Type", 3); },
       "Error initialising spti access to disc\n\"Spti Drive\" is empty: set it in the window or" +
           where,
       SourceAfter::KeptClosed},
      {"port in use",
       [&held](SettingsStore& s, const std::string&) { s.SetInt("PC Port", held.port); },
       "Error connecting to gamecube, please check that another loader is not currently "
       "running\nPort " +
           std::to_string(held.port) +
           " on 127.0.0.1 is in use by another program: close it, or set \"PC Port\" to a free "
           "port" +
           where + "Error initialising server!\n",
       SourceAfter::KeptClosed},
  };
  for (const FailedStart& c : cases) {
    SCOPED_TRACE(c.name);
    // Settings changed by one case must not reach the next, so each gets its own harness.
    ControlHarness fresh;
    fresh.settings.AddInt("Image Type", 0);
    fresh.settings.Add("Image Name", first.c_str());
    fresh.settings.SetFilePath("/cfg/settings.ini");
    // A source from an earlier run is there to be deleted.
    ASSERT_TRUE(fresh.control.PressStart());
    ASSERT_TRUE(fresh.control.PressStop());
    // Drops the lines of the good run, so that the log compared holds the failed start alone.
    fresh.log.Reset();

    // The file named here is never made; cases that do not need it ignore the argument.
    c.prepare(fresh.settings, dir.File("absent.iso"));
    EXPECT_FALSE(fresh.control.PressStart());
    EXPECT_EQ(fresh.log.Text(), "\nStarting server...\n" + c.reason + kStartFailed);
    // The progress line around them is no failure.
    EXPECT_EQ(fresh.log.Failures(), c.reason + kStartFailed);
    EXPECT_FALSE(fresh.control.IsRunning());
    // This matters most for the port case, where the source had opened before the server's setup
    // failed: both have to be undone.
    EXPECT_FALSE(fresh.control.Server().IsInitialised());
    if (c.source == SourceAfter::None) {
      // The source of the good run has to be gone too, not left over as the current one.
      EXPECT_EQ(fresh.control.CurrentSource(), nullptr);
    } else {
      ImageSource* source = fresh.control.CurrentSource();
      ASSERT_NE(source, nullptr);
      EXPECT_EQ(source->GetSize(), -1);
    }
  }
}

// A file whose end lies past what a console's 32-bit offsets reach is told
// at the start, for the image file and for the rom disc's emulator image; a
// file that a console can read to its last byte is not. The files are sparse.
TEST(ServingControlLargeImage, AnImagePastTwoGibibytesIsToldOnceAtTheStart) {
  // Shifted as a 64-bit number, since 2 GiB is one more than a signed 32-bit integer can hold.
  constexpr int64_t kTwoGiB = int64_t{1} << 31;
  // told says whether the start must print the line about the size; it succeeds either way.
  struct Case {
    const char* name;
    bool romDisc;
    int64_t size;
    bool told;
  };
  // The limit is 2147483647 bytes: a file of exactly that size is not told, one byte more is. The
  // rom disc gets a size on either side of the limit as well.
  const Case cases[] = {
      {"an image file of 2 GiB and 1 MiB", false, kTwoGiB + (1 << 20), true},
      {"an image file of 2 GiB", false, kTwoGiB, true},
      {"an image file of 2 GiB less one byte", false, kTwoGiB - 1, false},
      {"an emulator image of 2 GiB and 1 MiB", true, kTwoGiB + (1 << 20), true},
      {"an emulator image of 2 GiB less one byte", true, kTwoGiB - 1, false},
  };
  constexpr int64_t kRomSize = 4096;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ControlHarness harness;
    TempDir dir;
    // The emulator image has to lie in the harness's folder under its fixed name, while an image
    // file is named by its setting and can lie anywhere.
    const std::string image =
        c.romDisc ? harness.folder.File(EmulatorImageName) : dir.File("large.iso");
    // A skip returns from the test, so the cases after this one are not run either.
    if (!MakeSparseFile(image, static_cast<uint64_t>(c.size))) {
      GTEST_SKIP() << "no room for a sparse file of 2 GiB";
    }
    const std::string rom = dir.File("game.z64");
    ASSERT_TRUE(WriteRomFile(rom, kRomSize));
    harness.settings.AddInt("Image Type", c.romDisc ? 4 : 0);
    harness.settings.Add(c.romDisc ? "N64 Rom Name" : "Image Name",
                         c.romDisc ? rom.c_str() : image.c_str());

    ASSERT_TRUE(harness.control.PressStart()) << harness.log.Text();
    const std::string line =
        std::string("The ") + (c.romDisc ? "emulator image " : "image file ") + image + " is " +
        std::to_string(c.size) +
        " bytes: the console can ask for its first 2 GiB only (offsets below 2147483647); "
        "serve an image of at most 2147483647 bytes\n";
    // The order is fixed: the rom's line where there is a rom, then the line about the size, then
    // the start's success.
    EXPECT_EQ(harness.log.Text(), "\nStarting server...\n" +
                                      (c.romDisc ? RomFixtureLine(kRomSize) : std::string()) +
                                      (c.told ? line : std::string()) + "Server started\n\n");
    // The line counts as a failure text although the server starts, so whoever shows only failures
    // still sees it.
    EXPECT_EQ(harness.log.Failures(), c.told ? line : std::string());
    // The first 2 GiB are served all the same.
    EXPECT_EQ(harness.Read(0, 1024), std::vector<uint8_t>(1024, 0));
    EXPECT_TRUE(harness.control.PressStop());
  }
}

}  // namespace
}  // namespace tarnwick::test
