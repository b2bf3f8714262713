// The disc read protocol as the console sees it: datagram series, resends,
// short and unknown datagrams, other senders and the ends of a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "server/server_harness.h"
#include "support/held_port.h"
#include "support/system_fixtures.h"

namespace tarnwick::test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t kDiscSize = 64 * 1024;
constexpr int32_t kOffset = 4096;

// One expected Data datagram. The number goes into the header and also gives the disc position,
// number * 1024 past the request's offset; a payload of 0 means the header alone.
struct Block {
  uint16_t number;
  int32_t payload;
};

// The expected Data datagrams of `blocks` for a request at `offset`, each with
// the disc's bytes, followed by the End datagram.
std::vector<Bytes> Expected(const Bytes& disc, int64_t offset, const std::vector<Block>& blocks,
                            uint16_t endNumber) {
  std::vector<Bytes> expected;
  for (const Block& block : blocks) {
    Bytes datagram = Header(1, block.number);
    for (int32_t i = 0; i < block.payload; ++i) {
      // Computed in 64 bits, since an offset near the top of the 32-bit range plus a block's
      // distance would overflow int32_t.
      const int64_t position = offset + int64_t{block.number} * 1024 + i;
      // Positions before or past the disc expect zeros byte by byte, so one block can hold both:
      // at offset kDiscSize - 512, block 0 has 512 disc bytes and then 512 zeros.
      datagram.push_back(position >= 0 && position < static_cast<int64_t>(disc.size())
                             ? disc[static_cast<size_t>(position)]
                             : 0);
    }
    expected.push_back(datagram);
  }
  expected.push_back(Header(2, endNumber));
  return expected;
}

// Each test gets its own source and running server, so the last request, the log and the settings
// start fresh per test, but carry over between the cases looped over inside one.
class ProtocolTest : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test talks to a server that
  // did not start.
  void SetUp() override { ASSERT_TRUE(harness.Begin(&source)); }

  // For requests that are answered: it returns every datagram up to and including the End, in the
  // form Expected builds. A datagram that gets no reply belongs in ExpectSilence.
  std::vector<Bytes> Exchange(const Bytes& request) {
    EXPECT_TRUE(harness.console->SendRaw(request.data(), request.size()));
    return CollectUntilEnd(*harness.console);
  }

  // No reply within a short wait.
  void ExpectSilence(const Bytes& datagram) {
    harness.console->SendRaw(datagram.data(), datagram.size());
    EXPECT_TRUE(harness.console->ReceiveAll(50).empty());
  }

  // Declared before the harness and so destroyed after it: the pointer handed to Begin stays valid
  // for the harness's whole life.
  MemorySource source{PatternBytes(kDiscSize)};
  ServerHarness harness;
};

TEST_F(ProtocolTest, ReadRequestsAnswerTheBlocksOfTheRoundedLength) {
  struct Case {
    uint32_t length;
    std::vector<Block> blocks;
  };
  // Lengths round up to a multiple of 32, and the series closes with a block shorter than 1024
  // bytes, even if that is empty. 1025 becomes 1056, a full block and one of 32; 1000 becomes
  // 1024, a full block and an empty one. The End repeats the last block's number.
  const Case cases[] = {
      {0, {{0, 0}}},
      {1, {{0, 32}}},
      {1000, {{0, 1024}, {1, 0}}},
      {1025, {{0, 1024}, {1, 32}}},
      {2048, {{0, 1024}, {1, 1024}, {2, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("length " + std::to_string(c.length));
    EXPECT_EQ(Exchange(ReadRequest(kOffset, c.length)),
              Expected(source.Bytes(), kOffset, c.blocks, c.blocks.back().number));
  }
}

TEST_F(ProtocolTest, LengthsWithoutBlocksAreAnsweredWithTheEndAlone) {
  // The End then repeats the request's own bytes 2-3. 0xFFFFFFFF rounds to 0
  // in 32 bits and so is an ordinary empty request.
  EXPECT_EQ(Exchange(ReadRequest(kOffset, 0x80000000u, 0xABCD)),
            (std::vector<Bytes>{{2, 0, 0xAB, 0xCD}}));
  // 0x7FFFFBE1, the smallest length that rounds up to 0x7FFFFC00; one less would round to
  // 0x7FFFFBE0.
  EXPECT_EQ(Exchange(ReadRequest(kOffset, 0x7FFFFC00u - 31u, 0x1234)),
            (std::vector<Bytes>{{2, 0, 0x12, 0x34}}));
  EXPECT_EQ(Exchange(ReadRequest(kOffset, 0xFFFFFFFFu)),
            Expected(source.Bytes(), kOffset, {{0, 0}}, 0));
}

TEST_F(ProtocolTest, BlocksPastTheDiscCarryZeros) {
  // Past the image's end, and near the end of the 32-bit range: a disc of
  // known size holds nothing there.
  EXPECT_EQ(Exchange(ReadRequest(kDiscSize - 512, 1024)),
            Expected(source.Bytes(), kDiscSize - 512, {{0, 1024}, {1, 0}}, 1));
  EXPECT_EQ(Exchange(ReadRequest(0x7FFFFF00, 2048)),
            Expected(source.Bytes(), 0x7FFFFF00, {{0, 1024}, {1, 1024}, {2, 0}}, 2));
  EXPECT_EQ(harness.log.Text(), "");
}

// Lengths that reach past the disc's end are served as a request of the
// disc's size rounded up to a block at most, zeros past its end as for any
// block off the disc, so that no request holds the worker longer than the
// whole disc takes; shorter ones stay as they are.
TEST(ProtocolLimits, RequestsAreServedUpToTheDiscsSizeRoundedToABlock) {
  struct Case {
    const char* what;
    int32_t discSize;
    int32_t offset;
    uint32_t length;
    int32_t servedLength;  // as rounded, computed by hand
    uint16_t firstSent;    // the blocks before lie before the disc: left out
  };
  const Case cases[] = {
      {"2 GiB at 0", 64 * 1024, 0, 0x7FFFF000u, 64 * 1024, 0},
      {"1 MiB from the disc's last block", 64 * 1024, 63 * 1024, 1u << 20, 64 * 1024, 0},
      {"1 MiB before the disc", 64 * 1024, -4096, 1u << 20, 64 * 1024, 4},
      {"the disc's size, not a whole block", 64 * 1024 + 100, 0, 1u << 20, 65 * 1024, 0},
      {"as long as the disc, past its end", 64 * 1024, 60 * 1024, 64 * 1024, 64 * 1024, 0},
      {"shorter than the disc, past its end", 64 * 1024 + 100, 64 * 1024, 64 * 1024 + 33,
       64 * 1024 + 64, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemorySource source(PatternBytes(static_cast<size_t>(c.discSize)));
    ServerHarness harness;
    ASSERT_TRUE(harness.Begin(&source));
    std::vector<Block> blocks;
    for (int32_t position = c.firstSent * 1024; position <= c.servedLength; position += 1024) {
      blocks.push_back(
          {static_cast<uint16_t>(position / 1024), std::min(c.servedLength - position, 1024)});
    }
    const Bytes request = ReadRequest(c.offset, c.length);
    ASSERT_TRUE(harness.console->SendRaw(request.data(), request.size()));
    // At most one datagram more than expected: a server that sends the
    // whole length shows by it at once.
    std::vector<Bytes> received;
    sim::Datagram datagram;
    while (received.size() <= blocks.size() && harness.console->Receive(&datagram, 5000)) {
      received.push_back(datagram.bytes);
      if (datagram.bytes[0] == 2) {
        break;
      }
    }
    EXPECT_EQ(received, Expected(source.Bytes(), c.offset, blocks, blocks.back().number));
    // Resends refer to the request as served.
    ASSERT_TRUE(harness.console->SendResend(blocks.back().number + 1));
    EXPECT_EQ(
        CollectUntilEnd(*harness.console),
        Expected(source.Bytes(), c.offset, {{static_cast<uint16_t>(blocks.back().number + 1), 0}},
                 blocks.back().number + 1));
  }
}

TEST_F(ProtocolTest, ResendsAnswerOneBlockOfTheLastRequest) {
  struct Case {
    const char* what;
    int64_t requestLength;  // < 0: no read request before the resend
    uint16_t block;
    int32_t payload;
  };
  const Case cases[] = {
      {"before any read request", -1, 0, 0},   {"before any read request, later block", -1, 3, 0},
      {"last block of 1056", 1025, 1, 32},     {"empty last block of 2048", 2048, 2, 0},
      {"beyond the last request", 1000, 5, 0}, {"full block", 8192, 5, 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.requestLength < 0) {
      // Nothing to send again: no answer.
      ExpectSilence({0xFF, 0, 0, static_cast<uint8_t>(c.block)});
      continue;
    }
    Exchange(ReadRequest(kOffset, static_cast<uint32_t>(c.requestLength)));
    ASSERT_TRUE(harness.console->SendResend(c.block));
    EXPECT_EQ(CollectUntilEnd(*harness.console),
              Expected(source.Bytes(), kOffset, {{c.block, c.payload}}, c.block));
  }
  EXPECT_TRUE(harness.server.IsRunning());
}

TEST_F(ProtocolTest, DebugModeLogsEveryRequest) {
  harness.settings.SetInt("Debug Mode", 1);
  harness.PushLive();
  Exchange(ReadRequest(kOffset, 1025));
  ASSERT_TRUE(harness.console->SendResend(5));
  CollectUntilEnd(*harness.console);
  EXPECT_EQ(harness.log.Text(),
            "DVD Request: src:       4096, len: 00001056...OK\n"
            "Packet Dropped: 0500\n");
}

TEST_F(ProtocolTest, EchoMarksRequestsAndResends) {
  harness.settings.SetInt("Echo", 1);
  harness.PushLive();
  Exchange(ReadRequest(kOffset, 100));
  harness.console->SendResend(0);
  CollectUntilEnd(*harness.console);
  Exchange(ReadRequest(kOffset, 100));
  EXPECT_EQ(harness.log.Text(), ".X.");
}

TEST_F(ProtocolTest, ShortAndUnknownDatagramsAreIgnoredWithTheirLogLines) {
  struct Case {
    Bytes datagram;
    bool debug;
    std::string log;
  };
  const Case cases[] = {
      {{0, 0, 0}, true, "Only received 3 bytes - ignoring\n"},
      {{0xFF}, false, ""},
      {{0, 0xFF, 0, 1}, false, "Unknown packet : FF00 0100\n"},
      {{7, 0, 0x34, 0x12, 9, 9}, true, "Unknown packet : 0007 1234\n"},
      // A read request that lacks its offset or length.
      {{0, 0, 0, 0, 0, 0, 0, 0}, true, "Only received 8 bytes - ignoring\n"},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    harness.log.Reset();
    harness.settings.SetInt("Debug Mode", c.debug ? 1 : 0);
    harness.PushLive();
    ExpectSilence(c.datagram);
    // The worker's line may come after the silence on a slow machine.
    WaitUntil([&] { return harness.log.Text() == c.log; });
    EXPECT_EQ(harness.log.Text(), c.log);
  }
  EXPECT_TRUE(harness.server.IsRunning());
}

TEST_F(ProtocolTest, OtherSendersAreNotAnsweredAndOnlyTheirReadRequestsAreTold) {
  if (!SecondLoopbackSenderIsSeen()) {
    GTEST_SKIP() << kNoSecondLoopbackSender;
  }
  harness.settings.SetInt("Debug Mode", 1);
  harness.settings.SetFilePath("/home/user/.config/tarnwick/settings.ini");
  harness.PushLive();
  auto stranger = harness.OpenConsole("127.0.0.2");
  ASSERT_NE(stranger, nullptr);
  const Bytes request = ReadRequest(kOffset, 100);
  const std::string told =
      "Read request from 127.0.0.2 ignored: \"GC Address\" is 127.0.0.1 (set it to 127.0.0.2 in "
      "/home/user/.config/tarnwick/settings.ini if that is the console)\n";
  struct Case {
    const char* what;
    Bytes datagram;
    std::string log;
  };
  const Case cases[] = {
      // What the console would not say: nothing to tell.
      {"resend", {0xFF, 0, 0, 0, 0, 0, 0, 0}, ""},
      {"short read request", {0, 0, 0, 0, 0, 0, 0, 0}, ""},
      {"empty, which would end the worker", {}, ""},
      {"oversized, which would too", Bytes(2000, 0), ""},
      {"read request", request, told},
      {"the same sender again", request, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    harness.log.Reset();
    const uint64_t ignored = harness.server.Statistics().ignoredDatagrams;
    stranger->SendRaw(c.datagram.empty() ? nullptr : c.datagram.data(), c.datagram.size());
    // The line follows the count.
    WaitUntil([&] {
      return harness.server.Statistics().ignoredDatagrams > ignored && harness.log.Text() == c.log;
    });
    EXPECT_TRUE(stranger->ReceiveAll(20).empty());
    EXPECT_TRUE(harness.server.IsRunning());
    EXPECT_EQ(harness.log.Text(), c.log);
    EXPECT_EQ(harness.log.Failures(), c.log);
  }
  // The console is still served.
  EXPECT_EQ(Exchange(request).size(), 2u);
}

TEST_F(ProtocolTest, EmptyDatagramEndsTheWorkerAndLeavesTheServerReady) {
  harness.console->SendRaw(nullptr, 0);
  ASSERT_TRUE(WaitUntil([&] { return !harness.server.IsRunning(); }));
  EXPECT_EQ(harness.log.Text(), "Connection closed by client\n");
  EXPECT_EQ(harness.log.Failures(), "");
  EXPECT_TRUE(harness.server.IsInitialised());

  // Set up still: a second Setup keeps the first source, and a new worker
  // serves it.
  MemorySource other(PatternBytes(kDiscSize, 7));
  EXPECT_TRUE(harness.Setup(&other));
  ASSERT_TRUE(harness.server.Start());
  EXPECT_EQ(Exchange(ReadRequest(kOffset, 64)), Expected(source.Bytes(), kOffset, {{0, 64}}, 0));
  EXPECT_TRUE(other.Reads().empty());
}

TEST_F(ProtocolTest, OversizedDatagramFromTheConsoleIsLoggedAndServingGoesOn) {
  const std::string line = "Socket error " + std::to_string(MessageTooLongError()) +
                           " occured while receiving packet!\n";
  // A read request with junk after it, and one that a resend's header begins.
  Bytes request = ReadRequest(kOffset, 32);
  request.resize(1029, 0xEE);
  Bytes resend = {0xFF, 0, 0, 0};
  resend.resize(2000, 0);
  for (const Bytes& oversized : {request, resend}) {
    harness.log.Reset();
    ExpectSilence(oversized);
    WaitUntil([&] { return harness.log.Text() == line; });
    EXPECT_EQ(harness.log.Text(), line);
    EXPECT_EQ(harness.log.Failures(), line);
    EXPECT_TRUE(harness.server.IsRunning());
  }
  EXPECT_EQ(Exchange(ReadRequest(kOffset, 1025)),
            Expected(source.Bytes(), kOffset, {{0, 1024}, {1, 32}}, 1));
}

TEST_F(ProtocolTest, LargestDatagramIsHandled) {
  // 1028 bytes still fit: a read request padded to the buffer's size.
  Bytes request = ReadRequest(kOffset, 32);
  // 1028 is a 4-byte header plus a full 1024-byte block. The filler after the 12 request bytes
  // must not change the answer.
  request.resize(1028, 0xEE);
  EXPECT_EQ(Exchange(request), Expected(source.Bytes(), kOffset, {{0, 32}}, 0));
  EXPECT_TRUE(harness.server.IsRunning());
}

}  // namespace
}  // namespace tarnwick::test
