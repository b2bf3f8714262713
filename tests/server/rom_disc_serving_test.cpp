// The program's main use end to end: the emulator image with a rom spliced
// into its window, served through the cache to a console that loses replies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/server_harness.h"
#include "sources/rom_disc_source.h"
#include "support/rom_disc_fixture.h"
#include "support/temp_dir.h"

namespace tarnwick::test {
namespace {

constexpr uint8_t kImageSeed = 5;
constexpr uint8_t kRomSeed = 9;
constexpr int64_t kImageSize = RomWindowEnd + (3 << 20) + 200;  // past the window's end
constexpr int64_t kRomSize = (5 << 20) + 123;                   // shorter than the window

TEST(RomDiscServing, WholeVirtualDiscArrivesByteForByte) {
  TempDir dir;
  const std::string image = dir.File(EmulatorImageName);
  ASSERT_TRUE(WritePatternFile(image, kImageSize, kImageSeed));
  const std::string rom = dir.File("game.z64");
  ASSERT_TRUE(test::WriteRomFile(rom, kRomSize, kRomSeed));

  // The source outlives the server that reads it.
  RecordingSink sourceLog;
  RomDiscSource source(sourceLog, image);
  ServerHarness harness;
  harness.settings.SetInt("Cache", 4);
  harness.settings.SetInt("Echo", 1);
  ASSERT_TRUE(source.Open(rom.c_str()));
  ASSERT_TRUE(harness.Begin(&source));

  sim::ConsoleSimOptions options;
  options.dropRate = 0.003;
  options.seed = 17;
  options.replyTimeoutMs = 20;
  sim::ReadStats stats;
  const auto out = harness.ReadDisc(static_cast<int32_t>(kImageSize), 1 << 20, options, &stats);
  ASSERT_EQ(out.size(), static_cast<size_t>(kImageSize));
  const int64_t wrong = FirstDifference(
      out.data(), RomDiscBytes({kImageSize, kImageSeed, kRomSize, kRomSeed}, 0, kImageSize));
  EXPECT_EQ(wrong, -1) << "first wrong byte at disc offset " << wrong;
  EXPECT_GT(stats.resends, 0u);
  // The cache was refilled as the read moved on, and resends were marked.
  const std::string log = harness.log.Text();
  EXPECT_NE(log.find('C'), std::string::npos);
  EXPECT_NE(log.find('X'), std::string::npos);
}

}  // namespace
}  // namespace tarnwick::test
