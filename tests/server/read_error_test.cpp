// A source that fails some of its bytes, as an image on a failing file system
// or a scratched disc does: those blocks are never sent as data, every other
// block arrives right, whatever the cache, and each bad range is logged once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "server/server_harness.h"

namespace tarnwick::test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t kMiB = 1 << 20;
constexpr int32_t kDiscSize = 5 * kMiB;
constexpr int32_t kBad = 3 * kMiB;  // where the bad stretches lie

struct ByteRange {
  int32_t from;
  int32_t to;  // exclusive
};

// The log line for the disc bytes [from, to).
std::string ErrorLine(int64_t from, int64_t to) {
  char line[256];
  std::snprintf(line, sizeof line,
                "Error reading disc bytes %lld to %lld from the source; they were not sent "
                "(check the image file or the disc)\n",
                static_cast<long long>(from), static_cast<long long>(to - 1));
  return line;
}

// The replies up to the End datagram: payloads by block number, and whether
// the End came.
struct Replies {
  std::map<uint16_t, Bytes> blocks;
  bool ended = false;
};

Replies Collect(sim::ConsoleSim& console) {
  Replies replies;
  sim::Datagram datagram;
  while (!replies.ended && console.Receive(&datagram, 5000)) {
    const auto block = static_cast<uint16_t>((datagram.bytes[2] << 8) | datagram.bytes[3]);
    if (datagram.bytes[0] == 2) {
      replies.ended = true;
    } else {
      replies.blocks[block] = Bytes(datagram.bytes.begin() + 4, datagram.bytes.end());
    }
  }
  return replies;
}

bool Overlaps(int64_t from, int64_t to, const std::vector<ByteRange>& bad) {
  for (const ByteRange& range : bad) {
    if (from < range.to && to > range.from) {
      return true;
    }
  }
  return false;
}

TEST(ReadErrors, UnreadableBlocksAreLeftOutAndLoggedOncePerRange) {
  struct Case {
    const char* name;
    int32_t cacheMiB;
    std::vector<ByteRange> bad;
    std::vector<ByteRange> logged;  // the blocks' bytes, one line each
  };
  // Every case reads 1.5 MiB at 2 MiB, blocks 1024 bytes apart from there.
  constexpr int32_t kOffset = 2 * kMiB;
  constexpr int32_t kLength = 3 * kMiB / 2;
  const Case cases[] = {
      {"without a cache", 0, {{kBad, kBad + 4096}}, {{kBad, kBad + 4096}}},
      {"the first fill fails", 4, {{kBad, kBad + 4096}}, {{kBad, kBad + 4096}}},
      {"a fill fails after a good piece", 2, {{kBad, kBad + 4096}}, {{kBad, kBad + 4096}}},
      {"a later fill fails", 1, {{kBad, kBad + 4096}}, {{kBad, kBad + 4096}}},
      {"two ranges, one inside a block",
       4,
       {{kBad + 100, kBad + 200}, {kBad + 8192, kBad + 10240}},
       {{kBad, kBad + 1024}, {kBad + 8192, kBad + 10240}}},
      {"a range across the request's start",
       1,
       {{kOffset - 4096, kOffset + 2048}},
       {{kOffset, kOffset + 2048}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySource source(PatternBytes(kDiscSize));
    for (const ByteRange& range : c.bad) {
      source.FailBytes(range.from, range.to);
    }
    ServerHarness harness;
    harness.settings.SetInt("Cache", c.cacheMiB);
    ASSERT_TRUE(harness.Begin(&source));

    harness.console->SendReadRequest(kOffset, kLength);
    const Replies replies = Collect(*harness.console);
    ASSERT_TRUE(replies.ended);
    std::vector<uint16_t> unreadable;
    for (uint16_t block = 0; block <= kLength / 1024; ++block) {
      const int64_t from = int64_t{kOffset} + block * 1024;
      const int32_t payload = std::min(kLength - block * 1024, 1024);
      const auto found = replies.blocks.find(block);
      if (payload > 0 && Overlaps(from, from + payload, c.bad)) {
        unreadable.push_back(block);
        EXPECT_EQ(found, replies.blocks.end()) << "unreadable block " << block << " was sent";
      } else if (found == replies.blocks.end()) {
        ADD_FAILURE() << "block " << block << " is missing";
      } else {
        const auto begin = source.Bytes().begin() + from;
        EXPECT_EQ(found->second, Bytes(begin, begin + payload)) << "block " << block;
      }
    }
    std::string lines;
    for (const ByteRange& range : c.logged) {
      lines += ErrorLine(range.from, range.to);
    }
    EXPECT_EQ(harness.log.Text(), lines);

    // The console asks for each again: an End alone, and no second line.
    for (const uint16_t block : unreadable) {
      ASSERT_TRUE(harness.console->SendResend(block));
      const auto answer = ReceiveCount(*harness.console, 1);
      ASSERT_EQ(answer.size(), 1u) << "block " << block;
      EXPECT_EQ(answer[0].bytes, Header(2, block));
    }
    EXPECT_EQ(harness.log.Text(), lines);
    EXPECT_EQ(harness.server.Statistics().unreadableBlocks, 2 * unreadable.size());

    // Asked again once the source reads, a block arrives.
    source.HealAll();
    ASSERT_TRUE(harness.console->SendResend(unreadable.front()));
    const auto healed = ReceiveCount(*harness.console, 2);
    ASSERT_EQ(healed.size(), 2u);
    const auto begin = source.Bytes().begin() + kOffset + unreadable.front() * 1024;
    Bytes expected = Header(1, unreadable.front());
    expected.insert(expected.end(), begin, begin + 1024);
    EXPECT_EQ(healed[0].bytes, expected);
  }
}

TEST(ReadErrors, AFailedRunOfBlocksIsReadAgainBlockByBlockAndOnlyTheBadOneLeftOut) {
  using Reads = std::vector<std::pair<int32_t, int32_t>>;
  // Eight blocks, the fifth holding the bad bytes: the request's run fails,
  // and its blocks are read one by one.
  constexpr int32_t kOffset = kBad - 4096;
  constexpr int32_t kLength = 8192;
  Reads oneByOne = {{kOffset, kLength}};
  for (int32_t block = 0; block < 8; ++block) {
    oneByOne.emplace_back(kOffset + block * 1024, 1024);
  }
  struct Case {
    int32_t cacheMiB;
    Reads before;  // the worker's first fill
    Reads after;   // the read-ahead after the End, past the failed run
  };
  const Case cases[] = {
      {0, {}, {}},
      {1, {{0, kMiB}}, {{kOffset + kLength, kLength}}},
      {4, {{0, kMiB}}, {{kOffset + kLength, kLength}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("cache " + std::to_string(c.cacheMiB));
    MemorySource source(PatternBytes(kDiscSize));
    source.FailBytes(kBad + 100, kBad + 200);
    ServerHarness harness;
    harness.settings.SetInt("Cache", c.cacheMiB);
    ASSERT_TRUE(harness.Begin(&source));
    harness.console->SendReadRequest(kOffset, kLength);
    const Replies replies = Collect(*harness.console);
    ASSERT_TRUE(replies.ended);
    for (uint16_t block = 0; block < 8; ++block) {
      const auto found = replies.blocks.find(block);
      if (block == 4) {
        EXPECT_EQ(found, replies.blocks.end()) << "the unreadable block was sent";
        continue;
      }
      ASSERT_NE(found, replies.blocks.end()) << "block " << block;
      const auto begin = source.Bytes().begin() + kOffset + block * 1024;
      EXPECT_EQ(found->second, Bytes(begin, begin + 1024)) << "block " << block;
    }
    Reads expected = c.before;
    expected.insert(expected.end(), oneByOne.begin(), oneByOne.end());
    expected.insert(expected.end(), c.after.begin(), c.after.end());
    EXPECT_TRUE(WaitUntil([&] { return source.Reads().size() >= expected.size(); }));
    EXPECT_EQ(source.Reads(), expected);
    EXPECT_EQ(harness.log.Text(), ErrorLine(kBad, kBad + 1024));
  }
}

// A read request whose offset reads as negative asks for bytes past the
// first 2 GiB (the wire's offset is signed), as does one past 2 GiB on a
// disc that may be larger: those blocks are left out, never sent as zeros,
// and the request is logged once. The console then asks for them again.
TEST(ReadErrors, BlocksNoSourceOffsetReachesAreNeverAnsweredWithZeros) {
  constexpr int32_t kNearTheEnd = 0x7FFFFC00;
  struct Case {
    const char* what;
    int32_t cacheMiB;
    bool sizeKnown;
    int32_t offset;
    std::vector<uint16_t> leftOut;  // of blocks 0 to 4
    std::string marks;              // before the line
  };
  const Case cases[] = {
      {"a negative offset, no cache", 0, true, -1024, {0}, "."},
      {"a negative offset, with a cache", 4, true, -1024, {0}, "."},
      {"wholly before 0", 1, true, -64 * 1024, {0, 1, 2, 3}, "."},
      {"past 2 GiB on a disc of unknown size", 0, false, kNearTheEnd, {1, 2, 3}, "."},
      // The window moves to the block there is.
      {"past 2 GiB on a disc of unknown size, with a cache",
       4,
       false,
       kNearTheEnd,
       {1, 2, 3},
       "C."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemorySource source(PatternBytes(kDiscSize));
    if (!c.sizeKnown) {
      source.ClaimSize(0);
    }
    ServerHarness harness;
    harness.settings.SetInt("Cache", c.cacheMiB);
    harness.settings.SetInt("Echo", 1);
    ASSERT_TRUE(harness.Begin(&source));
    harness.console->SendReadRequest(c.offset, 4096);
    const Replies replies = Collect(*harness.console);
    ASSERT_TRUE(replies.ended);
    for (uint16_t block = 0; block <= 4; ++block) {
      const bool out = std::find(c.leftOut.begin(), c.leftOut.end(), block) != c.leftOut.end();
      const auto found = replies.blocks.find(block);
      if (out) {
        EXPECT_EQ(found, replies.blocks.end()) << "block " << block << " was sent";
        continue;
      }
      ASSERT_NE(found, replies.blocks.end()) << "block " << block;
      const int64_t from = int64_t{c.offset} + block * 1024;
      const size_t payload = block == 4 ? 0 : 1024;
      Bytes expected(payload, 0);
      if (from >= 0 && from < kDiscSize) {
        const auto begin = source.Bytes().begin() + from;
        expected.assign(begin, begin + static_cast<std::ptrdiff_t>(payload));
      }
      EXPECT_EQ(found->second, expected) << "block " << block;
    }
    const std::string line = "\nRead request at offset " +
                             std::to_string(static_cast<uint32_t>(c.offset)) +
                             " reaches past the first 2 GiB, all that the console's offsets "
                             "address; those blocks were not sent (use a disc image of at most "
                             "2 GiB)\n";
    EXPECT_EQ(harness.log.Text(), c.marks + line);
    // Asked again: the End alone, and no second line.
    ASSERT_TRUE(harness.console->SendResend(c.leftOut.front()));
    const auto answer = ReceiveCount(*harness.console, 1);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].bytes, Header(2, c.leftOut.front()));
    EXPECT_EQ(harness.log.Text(), c.marks + line + "X");
    EXPECT_EQ(source.BadReads(), 0);
  }
}

TEST(ReadErrors, TheErrorLineStandsOnALineOfItsOwn) {
  struct Case {
    const char* name;
    int32_t echo;
    int32_t debug;
    std::string log;
  };
  const std::string line = ErrorLine(kBad, kBad + 1024);
  const Case cases[] = {
      {"quiet", 0, 0, line},
      {"after the marks", 1, 0, ".\n" + line + "X."},
      {"after the debug lines", 0, 1,
       "DVD Request: src:    3145728, len: 00004096...OK\n" + line +
           "Packet Dropped: 0000\nDVD Request: src:          0, len: 00000064...OK\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySource source(PatternBytes(kDiscSize));
    source.FailBytes(kBad, kBad + 1024);
    ServerHarness harness;
    harness.settings.SetInt("Echo", c.echo);
    harness.settings.SetInt("Debug Mode", c.debug);
    ASSERT_TRUE(harness.Begin(&source));
    // A request whose first block fails, its resend, and a request that reads.
    harness.console->SendReadRequest(kBad, 4096);
    ASSERT_TRUE(Collect(*harness.console).ended);
    harness.console->SendResend(0);
    ASSERT_TRUE(Collect(*harness.console).ended);
    harness.console->SendReadRequest(0, 64);
    ASSERT_TRUE(Collect(*harness.console).ended);
    EXPECT_EQ(harness.log.Text(), c.log);
  }
}

TEST(ReadErrors, ConsoleGetsEveryByteOnceAFailingRangeReadsAgain) {
  // The range fails its first five reads. Read-ahead takes up to two of
  // them, as many pieces as it reads before the next request comes (a slow
  // machine reads fewer); the request's run takes one, and its blocks read
  // one by one take the rest, from the range's start.
  MemorySource source(PatternBytes(kDiscSize));
  source.FailBytes(kBad, kBad + 4096, 5);
  ServerHarness harness;
  harness.settings.SetInt("Cache", 4);
  ASSERT_TRUE(harness.Begin(&source));
  sim::ReadStats stats;
  const Bytes read = harness.ReadDisc(kDiscSize, kMiB, {}, &stats);
  EXPECT_TRUE(read == source.Bytes());
  EXPECT_GT(stats.resends, 0u);
  const std::string text = harness.log.Text();
  bool named = false;
  for (int32_t blocks = 2; blocks <= 4; ++blocks) {
    named = named || text == ErrorLine(kBad, kBad + blocks * 1024);
  }
  EXPECT_TRUE(named) << text;
  EXPECT_EQ(harness.log.Failures(), text);
}

}  // namespace
}  // namespace tarnwick::test
