// Starting the rom disc, the default source: the emulator image in the
// control's folder with the rom named by "N64 Rom Name" in its window.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "console_sim.h"
#include "control/control_harness.h"
#include "expected_disc.h"
#include "sources/rom_disc_source.h"
#include "support/temp_dir.h"

namespace tarnwick::test {
namespace {

// The image and the rom get different seeds, so a byte served from the wrong one of the two can
// show as a mismatch.
constexpr uint8_t kImageSeed = 3;
constexpr uint8_t kRomSeed = 4;
// Reaches a little way past the window's start: enough to hold the rom.
constexpr int64_t kImageSize = RomWindowStart + 64 * 1024;
// No multiple of 32 or of 1024, so the rom ends inside a block and the change to the 0xFF fill is
// checked away from a boundary.
constexpr int64_t kRomSize = 5000;

// The emulator image in the control's folder, and a rom in a folder of its
// own.
class RomDiscControlTest : public ::testing::Test {
 protected:
  // Both files and both settings are in place before a test presses Start. "Emulator Image" is
  // left unset on purpose of the fixture's case: the control then has to find the image in its own
  // folder.
  void SetUp() override {
    ASSERT_TRUE(WritePatternFile(image, kImageSize, kImageSeed));
    ASSERT_TRUE(test::WriteRomFile(rom, kRomSize, kRomSeed));
    harness.settings.AddInt("Image Type", 4);
    harness.settings.Add("N64 Rom Name", rom.c_str());
  }

  // The order of these members matters: image is built from harness.folder and rom from dir, so
  // each has to be declared after the object it asks.
  ControlHarness harness;
  const std::string image = harness.folder.File(EmulatorImageName);
  TempDir dir;
  const std::string rom = dir.File("game.z64");
};

TEST_F(RomDiscControlTest, StartServesTheRomInTheImagesWindow) {
  ASSERT_TRUE(harness.control.PressStart());
  EXPECT_EQ(harness.log.Text(),
            "\nStarting server...\n" + RomFixtureLine(kRomSize) + "Server started\n\n");

  // Image bytes, then the rom, then 0xFF past its end.
  const int32_t offset = RomWindowStart - 3000;
  // 3000 + 5000 + 2000 gives 10000 bytes, one read that crosses both seams: from the image into
  // the rom and from the rom into the fill. The image file reaches 64 KiB past the window's start,
  // so the whole range also lies inside it.
  const int32_t length = 3000 + kRomSize + 2000;
  const auto bytes = harness.Read(offset, length);
  ASSERT_EQ(bytes.size(), static_cast<size_t>(length));
  sim::ExpectedDisc expected;
  ASSERT_TRUE(expected.Open(image, rom)) << expected.Error();
  int64_t mismatch = 0;
  EXPECT_TRUE(expected.Compare(offset, bytes, &mismatch)) << "first wrong byte at " << mismatch;
  EXPECT_TRUE(harness.control.PressStop());
}

TEST_F(RomDiscControlTest, StartAfterStopServesTheChangedRom) {
  ASSERT_TRUE(harness.control.PressStart());
  ASSERT_TRUE(harness.control.PressStop());
  const std::string other = dir.File("other.z64");
  // Shorter than the first rom (700 bytes against 5000) and made from another seed. The read of
  // 1024 bytes below takes in 324 bytes past the new end, where the first rom still had data, so
  // anything left over from the first run would show.
  ASSERT_TRUE(test::WriteRomFile(other, 700, 8));
  harness.settings.Set("N64 Rom Name", other.c_str());
  ASSERT_TRUE(harness.control.PressStart());

  const auto bytes = harness.Read(RomWindowStart, 1024);
  sim::ExpectedDisc expected;
  ASSERT_TRUE(expected.Open(image, other)) << expected.Error();
  int64_t mismatch = 0;
  EXPECT_TRUE(expected.Compare(RomWindowStart, bytes, &mismatch))
      << "first wrong byte at " << mismatch;
}

struct FailedRomStart {
  const char* name;
  // Gets the settings of a setup that would start, the path of its emulator image and the folder
  // of the roms, and breaks one thing in them.
  std::function<void(SettingsStore&, const std::string& image, const std::string& folder)> prepare;
  std::string reason;  // "{image}" stands for the harness's emulator image
};

// Each case begins with a setup that works, breaks one thing and compares the log as a whole, so a
// second message from the control beside the source's own would fail the test.
TEST_F(RomDiscControlTest, TheRomDiscTellsItsOwnReasonAlone) {
  const FailedRomStart cases[] = {
      {"missing rom",
       [](SettingsStore& s, const std::string&, const std::string& folder) {
         s.Set("N64 Rom Name", (folder + "/absent.z64").c_str());
       },
       "Error opening N64 Rom file\nThe rom " + dir.Path() +
           "/absent.z64 (\"N64 Rom Name\") could not be opened (No such file or directory)\n"},
      {"no rom name",
       [](SettingsStore& s, const std::string&, const std::string&) { s.Remove("N64 Rom Name"); },
       "Error opening N64 Rom file\nNo rom is chosen: \"N64 Rom Name\" is empty; choose the rom "
       "to serve\nChoose a rom in the window, or set \"N64 Rom Name\" in /cfg/settings.ini\n"},
      {"rom too big",
       [](SettingsStore& s, const std::string&, const std::string& folder) {
         const std::string big = folder + "/big.z64";
         // Sparse: one byte more than the window, without writing it.
         WriteFile(big, "");
         // RomWindowSize is 33554432, so the file holds 33554433 bytes: the smallest size that
         // must be refused, and the number the message has to give.
         std::filesystem::resize_file(big, RomWindowSize + 1);
         s.Set("N64 Rom Name", big.c_str());
       },
       "Error Rom is too big\nThe rom " + dir.Path() +
           "/big.z64 is 33554433 bytes; at most 33554432 bytes (32 MiB) fit the disc's rom "
           "window\n"},
      {"no emulator image",
       [](SettingsStore&, const std::string& emulatorImage, const std::string&) {
         std::remove(emulatorImage.c_str());
       },
       "Error opening N64 Disc file\nThe emulator image {image} could not be opened (No such file "
       "or directory); put \"n64emu.gcm\" there, or give its path in \"Emulator Image\"\n"},
      // The setting names the image instead of the folder's.
      {"a named emulator image that is missing",
       [](SettingsStore& settings, const std::string&, const std::string&) {
         settings.Add("Emulator Image", "/nonexistent/other.gcm");
       },
       "Error opening N64 Disc file\nThe emulator image /nonexistent/other.gcm could not be opened "
       "(No such file or directory); check the path in \"Emulator Image\"\n"},
  };
  for (const FailedRomStart& c : cases) {
    SCOPED_TRACE(c.name);
    // A new harness for each case, because a case changes the settings or removes the image. The
    // rom in dir is shared; no case touches that file.
    ControlHarness fresh;
    const std::string freshImage = fresh.folder.File(EmulatorImageName);
    ASSERT_TRUE(WritePatternFile(freshImage, kImageSize, kImageSeed));
    fresh.settings.AddInt("Image Type", 4);
    fresh.settings.Add("N64 Rom Name", rom.c_str());
    fresh.settings.SetFilePath("/cfg/settings.ini");
    // Runs last, so that it can replace or remove what the lines above have set up.
    c.prepare(fresh.settings, freshImage, dir.Path());
    EXPECT_FALSE(fresh.control.PressStart());
    // No "Error initialising" line: the source's own message is the reason.
    std::string reason = c.reason;
    // The table is built before the case's harness exists, so it cannot know the image's path and
    // holds a mark instead. The mark is 7 characters long, which is the count replaced below;
    // cases without it are left as they are.
    if (const size_t mark = reason.find("{image}"); mark != std::string::npos) {
      reason.replace(mark, 7, freshImage);
    }
    EXPECT_EQ(fresh.log.Text(), "\nStarting server...\n" + reason + "Error starting server...\n\n");
    // The source was made and then failed to open: it stays as the current source, and its size of
    // -1 shows it closed. The ASSERT keeps the next line from calling through a null pointer.
    ASSERT_NE(fresh.control.CurrentSource(), nullptr);
    EXPECT_EQ(fresh.control.CurrentSource()->GetSize(), -1);
    EXPECT_FALSE(fresh.control.Server().IsInitialised());
  }
}

}  // namespace
}  // namespace tarnwick::test
