// The read cache, pacing, and whole-disc reads through the server.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "server/server_harness.h"
#include "sources/image_file_source.h"
#include "support/temp_dir.h"

namespace tarnwick::test {
namespace {

using Clock = std::chrono::steady_clock;
using Reads = std::vector<std::pair<int32_t, int32_t>>;

// The caching tests set "Cache" to 1 and expect source reads of this many bytes, so offsets
// written as multiples of it fall on window edges.
constexpr int32_t kMiB = 1 << 20;

// Sends one read request and waits for its End datagram; the Data payloads
// are returned in block order.
std::vector<uint8_t> Request(sim::ConsoleSim& console, int32_t offset, int32_t length) {
  console.SendReadRequest(offset, length);
  std::vector<uint8_t> payload;
  sim::Datagram datagram;
  // A first byte of 2 marks the End datagram. If Receive fails first, the loop ends with a partial
  // payload, so the caller's comparison fails instead of hanging.
  while (console.Receive(&datagram, 5000) && datagram.bytes[0] != 2) {
    // The first 4 bytes of a datagram are its header. Payloads are appended as they arrive,
    // without looking at block numbers.
    payload.insert(payload.end(), datagram.bytes.begin() + 4, datagram.bytes.end());
  }
  return payload;
}

// Copies the half-open range [offset, offset + length). There is no bounds check, so the caller
// must keep the range inside `bytes`.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t offset, size_t length) {
  return {bytes.begin() + static_cast<std::ptrdiff_t>(offset),
          bytes.begin() + static_cast<std::ptrdiff_t>(offset + length)};
}

TEST(ReadCache, WithoutCacheEachBurstsBlocksAreReadInOneSourceRead) {
  MemorySource source(PatternBytes(128 * 1024));
  ServerHarness harness;
  harness.settings.SetInt("Echo", 1);
  harness.settings.SetInt("Cache", 0);
  ASSERT_TRUE(harness.Begin(&source));
  EXPECT_EQ(Request(*harness.console, 1000, 2048), Slice(source.Bytes(), 1000, 2048));
  EXPECT_EQ(source.Reads(), (Reads{{1000, 2048}}));
  // 70016 bytes: one burst of 63 blocks, then the rest.
  source.ForgetReads();
  EXPECT_EQ(Request(*harness.console, 1000, 70000), Slice(source.Bytes(), 1000, 70016));
  EXPECT_EQ(source.Reads(), (Reads{{1000, 63 * 1024}, {1000 + 63 * 1024, 70016 - 63 * 1024}}));
  EXPECT_EQ(harness.log.Text(), "..");
}

TEST(ReadCache, AMissReadsTheRequestsOwnBytesBeforeAnyReadAhead) {
  for (const int32_t cacheMiB : {1, 4}) {
    SCOPED_TRACE("cache " + std::to_string(cacheMiB));
    MemorySource source(PatternBytes(8 * kMiB));
    ServerHarness harness;
    harness.settings.SetInt("Cache", cacheMiB);
    ASSERT_TRUE(harness.Begin(&source));
    EXPECT_EQ(Request(*harness.console, 5 * kMiB, 2048), Slice(source.Bytes(), 5 * kMiB, 2048));
    // The first fill, then the request's 2 KiB; what the read-ahead reads
    // after the End follows.
    const Reads reads = source.Reads();
    ASSERT_GE(reads.size(), 2u);
    EXPECT_EQ(Reads(reads.begin(), reads.begin() + 2), (Reads{{0, kMiB}, {5 * kMiB, 2048}}));
  }
}

TEST(ReadCache, FirstFillServesTheFirstReadsWithoutAnotherFill) {
  MemorySource source(PatternBytes(3 * kMiB));
  ServerHarness harness;
  harness.settings.SetInt("Debug Mode", 1);
  harness.settings.SetInt("Cache", 1);
  ASSERT_TRUE(harness.Begin(&source));
  EXPECT_EQ(Request(*harness.console, 0, 4096), Slice(source.Bytes(), 0, 4096));
  EXPECT_EQ(source.Reads(), (Reads{{0, kMiB}}));
  // One line for four blocks: the logged length is the request's 4096, not the 1 MiB read by the
  // fill.
  EXPECT_EQ(harness.log.Text(), "Cache fill, DVD Request: src:          0, len: 00004096...OK\n");
}

TEST(ReadCache, BlockPastTheWindowRefillsTheCacheAtItsOwnOffset) {
  MemorySource source(PatternBytes(3 * kMiB));
  ServerHarness harness;
  harness.settings.SetInt("Echo", 1);
  harness.settings.SetInt("Cache", 1);
  ASSERT_TRUE(harness.Begin(&source));
  // Block 0 ends exactly at the window's end; block 1 lies past it: the
  // window moves to it (the buffer is full) and holds the request's block,
  // then as much again read ahead after the End.
  EXPECT_EQ(Request(*harness.console, kMiB - 1024, 2048), Slice(source.Bytes(), kMiB - 1024, 2048));
  const Reads moved = {{0, kMiB}, {kMiB, 1024}, {kMiB + 1024, 2048}};
  EXPECT_TRUE(WaitUntil([&] { return source.Reads().size() >= moved.size(); }));
  EXPECT_EQ(source.Reads(), moved);
  EXPECT_EQ(harness.log.Text(), "C.");

  // A resend that misses the window reads the source and leaves the window.
  harness.console->SendResend(0);
  const auto replies = ReceiveCount(*harness.console, 2);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(Slice(replies[0].bytes, 4, 1024), Slice(source.Bytes(), kMiB - 1024, 1024));
  Reads resent = moved;
  resent.emplace_back(kMiB - 1024, 1024);
  EXPECT_EQ(source.Reads(), resent);
  // Inside the window, and not where the last request ended: no read, not
  // even read-ahead, as the window holds more than half of it past the end.
  EXPECT_EQ(Request(*harness.console, kMiB + 2048, 64), Slice(source.Bytes(), kMiB + 2048, 64));
  EXPECT_EQ(source.Reads(), resent);
  EXPECT_EQ(harness.log.Text(), "C.X.");
}

TEST(ReadCache, BlocksBeforeTheDiscNeitherFillNorSpoilTheWindow) {
  MemorySource source(PatternBytes(2 * kMiB));
  ServerHarness harness;
  harness.settings.SetInt("Cache", 1);
  ASSERT_TRUE(harness.Begin(&source));
  // The block before the disc is left out; the one at 0 comes from the
  // window.
  EXPECT_EQ(Request(*harness.console, -1024, 2048), Slice(source.Bytes(), 0, 1024));
  EXPECT_EQ(source.Reads(), (Reads{{0, kMiB}}));
}

TEST(ReadCache, ShortFillsLeaveZerosNotStaleBytes) {
  MemorySource source(PatternBytes(kMiB + 512));
  ServerHarness harness;
  harness.settings.SetInt("Cache", 1);
  ASSERT_TRUE(harness.Begin(&source));
  // The refill at 1 MiB delivers 512 bytes; the rest of the window is zeros.
  std::vector<uint8_t> expected = Slice(source.Bytes(), kMiB, 512);
  // 512 source bytes are followed by 3584 zeros. Pattern bytes there would be left over from the
  // window's earlier contents.
  expected.resize(4096, 0);
  EXPECT_EQ(Request(*harness.console, kMiB, 4096), expected);
}

TEST(Pacing, PausesFollowDelayAndFrequency) {
  struct Case {
    int32_t delay;
    int32_t frequency;
    int32_t length;
    int pauses;
  };
  // 6144 bytes are blocks 0 to 6; 3072 bytes blocks 0 to 3.
  const Case cases[] = {
      {30, 2, 6144, 3},  // after blocks 2, 4 and 6
      {20, 1, 3072, 3},  // after every block but the first
      {20, 0, 3072, 3},  // 0 paces as 1 does
      {5, 4, 16384, 4},  // after blocks 4, 8, 12 and 16: deadlines keep the whole pause
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("delay " + std::to_string(c.delay) + " frequency " + std::to_string(c.frequency));
    MemorySource source(PatternBytes(32 * 1024));
    ServerHarness harness;
    harness.settings.SetInt("Delay", c.delay);
    harness.settings.SetInt("Frequency", c.frequency);
    ASSERT_TRUE(harness.Begin(&source));
    const auto begin = Clock::now();
    EXPECT_EQ(Request(*harness.console, 0, c.length), Slice(source.Bytes(), 0, c.length));
    // Only a lower bound is checked, so a slow machine cannot fail it. First case: 6144 / 1024 =
    // 6, a pause every 2 blocks gives 3, and 3 * 30 ms = 90 ms.
    EXPECT_GE(Clock::now() - begin, std::chrono::milliseconds(c.delay * c.pauses));
  }
}

TEST(WholeDisc, ReadWithLossDeliversEveryByte) {
  TempDir dir;
  const std::string image = dir.File("disc.iso");
  constexpr uint64_t kSize = 3 * kMiB + 1000;
  ASSERT_TRUE(WritePatternFile(image, kSize, 3));
  const std::string expected = ReadFile(image);

  ImageFileSource source;
  ServerHarness harness;
  harness.settings.SetInt("Cache", 1);
  ASSERT_TRUE(source.Open(image.c_str()));
  ASSERT_TRUE(harness.Begin(&source));

  sim::ConsoleSimOptions options;
  options.dropEvery = 7;
  options.dropRate = 0.02;
  options.seed = 11;
  options.replyTimeoutMs = 20;
  sim::ReadStats stats;
  // The read runs 32 bytes past the end of the image: those read as zeros.
  const auto out = harness.ReadDisc(static_cast<int32_t>(kSize) + 32, 64 * 1024, options, &stats);
  // Must stop the test on a short read, because std::mismatch below gets no end for `out` and
  // would run past it.
  ASSERT_EQ(out.size(), kSize + 32);
  const auto mismatch =
      std::mismatch(expected.begin(), expected.end(), out.begin(),
                    [](char wanted, uint8_t got) { return uint8_t(wanted) == got; });
  EXPECT_EQ(mismatch.first, expected.end())
      << "first wrong byte at offset " << (mismatch.first - expected.begin());
  EXPECT_EQ(std::vector<uint8_t>(out.end() - 32, out.end()), std::vector<uint8_t>(32, 0));
  // Without losses and resends the matching bytes would say nothing about recovery, so both must
  // have happened.
  EXPECT_GT(stats.resends, 0u);
  EXPECT_GT(stats.dropped, 0u);
}

}  // namespace
}  // namespace tarnwick::test
