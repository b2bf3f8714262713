// The datagrams of a request are the same whichever way the socket sends a
// burst (one segmented send, sendmmsg, or one sendto each) and wherever their
// bytes come from: the read cache, sent from where it holds them, or a copy
// when there is no cache, its window refused a fill or the block is off the
// disc.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/udp_socket.h"
#include "server/server_harness.h"

namespace tarnwick::test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t kOffset = 4096;
constexpr int32_t kDiscSize = 2 * 1024 * 1024 + 8192;

// The datagrams the wire format gives for a request of `length` bytes at
// `offset`: one Data datagram per 1024 bytes of the length rounded up to 32,
// and a last one with the rest (none at a multiple of 1024), then the End with
// the last block's number. Blocks holding a byte of [skipFrom, skipTo) of
// the disc are not there.
std::vector<Bytes> WireDatagrams(const Bytes& disc, int64_t offset, uint32_t length,
                                 int64_t skipFrom, int64_t skipTo) {
  const int64_t rounded = (int64_t{length} + 31) / 32 * 32;
  std::vector<Bytes> datagrams;
  int64_t block = 0;
  for (; block * 1024 <= rounded; ++block) {
    const int64_t start = offset + block * 1024;
    const int64_t payload = std::min<int64_t>(1024, rounded - block * 1024);
    if (start < skipTo && start + payload > skipFrom) {
      continue;
    }
    Bytes datagram = {1, 0, static_cast<uint8_t>(block >> 8), static_cast<uint8_t>(block)};
    for (int64_t i = 0; i < payload; ++i) {
      const int64_t at = start + i;
      datagram.push_back(at < static_cast<int64_t>(disc.size()) ? disc[static_cast<size_t>(at)]
                                                                : 0);
    }
    datagrams.push_back(datagram);
  }
  const int64_t last = block - 1;
  datagrams.push_back({2, 0, static_cast<uint8_t>(last >> 8), static_cast<uint8_t>(last)});
  return datagrams;
}

const char* MethodName(SendMethod method) {
  switch (method) {
    case SendMethod::Segments:
      return "Segments";
    case SendMethod::Batch:
      return "Batch";
    case SendMethod::Single:
      return "Single";
  }
  return "?";
}

class SendPathTest : public ::testing::TestWithParam<SendMethod> {};

TEST_P(SendPathTest, RequestsGoOutAsTheWireFormatsDatagrams) {
  struct Case {
    int32_t offset;
    uint32_t length;
    int32_t delay;
    int32_t frequency;
    // Disc bytes the source fails, relative to the offset; none when equal.
    int32_t failFrom;
    int32_t failTo;
  };
  const Case cases[] = {
      {kOffset, 0, 0, 16, 0, 0},
      {kOffset, 1, 0, 16, 0, 0},
      {kOffset, 1000, 0, 16, 0, 0},
      {kOffset, 2048, 0, 16, 0, 0},
      // More than one send's worth, and again with pauses every 5 blocks.
      {kOffset, 70000, 0, 16, 0, 0},
      {kOffset, 70000, 1, 5, 0, 0},
      // With the cache on, the window moves in the middle of a burst.
      {kOffset, 2 * 1024 * 1024, 0, 16, 0, 0},
      // Two blocks in the middle of a burst cannot be read: left out. The
      // run of blocks that holds them fails first, and its blocks are read
      // one by one.
      {kOffset, 70000, 0, 16, 5000, 6000},
      // Unreadable blocks in the middle of a burst, then blocks of a new
      // window.
      {kOffset + 1024 * 1024 - 40 * 1024, 100000, 0, 16, 10000, 12000},
      // Blocks past the disc's end, and past the 32-bit offsets of a disc known
      // to end before them: zeros.
      {kDiscSize - 30 * 1024, 70000, 0, 16, 0, 0},
      {0x7FFFF000, 70000, 0, 16, 0, 0},
  };
  // No cache, and a cache smaller than the longest request.
  for (const int32_t cacheMiB : {0, 1}) {
    SCOPED_TRACE("cache " + std::to_string(cacheMiB));
    MemorySource source(PatternBytes(kDiscSize, 3));
    ServerHarness harness;
    harness.settings.SetInt("Cache", cacheMiB);
    harness.server.StartSendsWith(GetParam());
    ASSERT_TRUE(harness.Begin(&source));
    for (const Case& c : cases) {
      SCOPED_TRACE("offset " + std::to_string(c.offset) + " length " + std::to_string(c.length) +
                   " delay " + std::to_string(c.delay));
      harness.settings.SetInt("Delay", c.delay);
      harness.settings.SetInt("Frequency", c.frequency);
      harness.PushLive();
      source.HealAll();
      if (c.failFrom != c.failTo) {
        source.FailBytes(c.offset + c.failFrom, c.offset + c.failTo);
      }
      ASSERT_TRUE(harness.console->SendReadRequest(c.offset, static_cast<int32_t>(c.length)));
      const std::vector<Bytes> received = CollectUntilEnd(*harness.console);
      const std::vector<Bytes> expected =
          WireDatagrams(source.Bytes(), c.offset, c.length, int64_t{c.offset} + c.failFrom,
                        int64_t{c.offset} + c.failTo);
      ASSERT_EQ(received.size(), expected.size());
      for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(received[i], expected[i]) << "datagram " << i;
      }
    }
    // A system may lack a method and step down from it, never up.
    EXPECT_GE(static_cast<int>(harness.server.SendMethodInUse()), static_cast<int>(GetParam()));
  }
}

// Even and automatic pacing send one block at a time: the same datagrams.
TEST_P(SendPathTest, EvenAndAutomaticPacingSendTheSameDatagrams) {
  MemorySource source(PatternBytes(kDiscSize, 5));
  ServerHarness harness;
  harness.settings.SetInt("Cache", 1);
  harness.settings.SetInt("Delay", 1);
  harness.settings.SetInt("Frequency", 20);
  harness.server.StartSendsWith(GetParam());
  ASSERT_TRUE(harness.Begin(&source));
  for (const char* setting : {"Even Pacing", "Auto Pace"}) {
    SCOPED_TRACE(setting);
    harness.settings.SetInt(setting, 1);
    harness.PushLive();
    ASSERT_TRUE(harness.console->SendReadRequest(kOffset, 70000));
    EXPECT_EQ(CollectUntilEnd(*harness.console),
              WireDatagrams(source.Bytes(), kOffset, 70000, 0, 0));
    harness.settings.SetInt(setting, 0);
    harness.PushLive();
  }
}

// A source whose reads after the first wait until the test lets them go, as
// a drive's slow reads do; it tells whether one waited in vain.
class HeldSource : public MemorySource {
 public:
  using MemorySource::MemorySource;

  int32_t Read(void* buffer, int32_t offset, int32_t length) override {
    {
      std::unique_lock<std::mutex> lock(gateMutex);
      if (readsSeen++ > 0 &&
          !gate.wait_for(lock, std::chrono::seconds(5), [this] { return open; })) {
        heldInVain = true;
      }
    }
    return MemorySource::Read(buffer, offset, length);
  }

  void Release() {
    std::lock_guard<std::mutex> lock(gateMutex);
    open = true;
    gate.notify_all();
  }

  bool HeldInVain() {
    std::lock_guard<std::mutex> lock(gateMutex);
    return heldInVain;
  }

 private:
  std::mutex gateMutex;
  std::condition_variable gate;
  int readsSeen = 0;
  bool open = false;
  bool heldInVain = false;
};

// Without a cache every block is read from the source by itself: a block
// already read goes out before the next read, so the console never waits
// for a whole burst of slow reads (and asks again meanwhile).
TEST_P(SendPathTest, ABlockReadGoesOutBeforeTheNextRead) {
  HeldSource source(PatternBytes(kDiscSize, 7));
  ServerHarness harness;
  harness.server.StartSendsWith(GetParam());
  ASSERT_TRUE(harness.Begin(&source));
  ASSERT_TRUE(harness.console->SendReadRequest(kOffset, 8 * 1024));
  sim::Datagram first;
  ASSERT_TRUE(harness.console->Receive(&first, 10000));
  source.Release();
  std::vector<Bytes> datagrams = {first.bytes};
  for (Bytes& datagram : CollectUntilEnd(*harness.console)) {
    datagrams.push_back(std::move(datagram));
  }
  EXPECT_FALSE(source.HeldInVain());
  EXPECT_EQ(datagrams, WireDatagrams(source.Bytes(), kOffset, 8 * 1024, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(EachMethod, SendPathTest,
                         ::testing::Values(SendMethod::Segments, SendMethod::Batch,
                                           SendMethod::Single),
                         [](const ::testing::TestParamInfo<SendMethod>& method) {
                           return std::string(MethodName(method.param));
                         });

}  // namespace
}  // namespace tarnwick::test
