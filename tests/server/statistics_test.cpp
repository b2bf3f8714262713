// The server's counters against what the console saw, counted on its side.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "server/server_harness.h"
#include "settings/setting_table.h"
#include "support/held_port.h"

namespace tarnwick::test {
namespace {

// Data datagrams that whole-disc reads of `length` bytes in requests of
// `chunk` bytes take: each request's rounded length in 1 KiB blocks, plus its
// closing block (short or empty).
uint64_t DataDatagramsFor(int32_t length, int32_t chunk) {
  uint64_t datagrams = 0;
  for (int32_t offset = 0; offset < length; offset += chunk) {
    const int32_t rounded = (std::min(chunk, length - offset) + 31) / 32 * 32;
    datagrams += static_cast<uint64_t>(rounded / 1024 + 1);
  }
  return datagrams;
}

TEST(ServerStatistics, CountWhatTheConsoleAskedForAndGot) {
  struct Case {
    const char* name;
    uint32_t dropEvery;
  };
  const Case cases[] = {{"lossless", 0}, {"every 7th datagram lost", 7}};
  constexpr int32_t kLength = 300 * 1024 + 96;
  constexpr int32_t kChunk = 20000;  // a multiple of 32
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySource source(PatternBytes(kLength));
    ServerHarness harness;
    harness.settings.SetInt("Cache", 1);
    ASSERT_TRUE(harness.Begin(&source));
    EXPECT_EQ(harness.server.Statistics().lastRequestNanoseconds, 0);

    // Snapshots from another thread while the worker counts, a millisecond
    // apart: a watcher that spins would take a core from the read it watches.
    std::mutex mutex;
    std::condition_variable readDone;
    bool reading = true;
    std::thread watcher([&] {
      uint64_t previous = 0;
      std::unique_lock<std::mutex> hold(mutex);
      do {
        const uint64_t sent = harness.server.Statistics().dataDatagrams;
        EXPECT_GE(sent, previous);
        previous = sent;
      } while (!readDone.wait_for(hold, std::chrono::milliseconds(1), [&] { return !reading; }));
    });
    sim::ConsoleSimOptions options;
    options.dropEvery = c.dropEvery;
    sim::ReadStats seen;
    const auto bytes = harness.ReadDisc(kLength, kChunk, options, &seen);
    {
      const std::lock_guard<std::mutex> hold(mutex);
      reading = false;
    }
    readDone.notify_one();
    watcher.join();
    ASSERT_EQ(bytes, source.Bytes());

    const ServerStatistics counted = harness.server.Statistics();
    EXPECT_EQ(counted.readRequests, seen.requests);
    EXPECT_EQ(counted.resendRequests, seen.resends);
    EXPECT_EQ(counted.dataDatagrams, DataDatagramsFor(kLength, kChunk) + seen.resends);
    EXPECT_GE(counted.payloadBytes, static_cast<uint64_t>(kLength));
    if (c.dropEvery == 0) {
      EXPECT_EQ(counted.payloadBytes, static_cast<uint64_t>(kLength));
      EXPECT_EQ(counted.dataDatagrams, seen.dataReceived);
    }
    EXPECT_EQ(counted.cacheFills, 1u);  // the first: the disc fits the cache
    EXPECT_EQ(counted.ignoredDatagrams, 0u);
    EXPECT_GT(counted.lastRequestNanoseconds, 0);
  }
}

TEST(ServerStatistics, IgnoredDatagramsAreCountedAndAnsweredWithNothing) {
  if (!SecondLoopbackSenderIsSeen()) {
    GTEST_SKIP() << kNoSecondLoopbackSender;
  }
  MemorySource source(PatternBytes(4096));
  ServerHarness harness;
  ASSERT_TRUE(harness.Begin(&source));
  const uint8_t tooShort[1] = {0};
  const uint8_t unknownKind[4] = {7, 0, 0, 0};
  ASSERT_TRUE(harness.console->SendRaw(tooShort, sizeof tooShort));
  ASSERT_TRUE(harness.console->SendRaw(unknownKind, sizeof unknownKind));
  auto stranger = harness.OpenConsole("127.0.0.2");
  ASSERT_NE(stranger, nullptr);
  ASSERT_TRUE(stranger->SendReadRequest(0, 1024));
  ASSERT_TRUE(WaitUntil([&] { return harness.server.Statistics().ignoredDatagrams == 3; }));
  EXPECT_TRUE(harness.console->ReceiveAll(50).empty());
  EXPECT_TRUE(stranger->ReceiveAll(50).empty());
  const ServerStatistics counted = harness.server.Statistics();
  EXPECT_EQ(counted.readRequests, 0u);
  EXPECT_EQ(counted.dataDatagrams, 0u);
  EXPECT_EQ(counted.lastRequestNanoseconds, 0);
}

// What each wait adds to the time spent serving: the wait for a reply always,
// the wait for the next request unless it was an idle pause of a second or
// more, nothing before the first request.
TEST(ServerStatistics, ServingTimeLeavesOutIdlePauses) {
  constexpr int64_t kSecond = 1'000'000'000;
  const struct {
    const char* name;
    int64_t last;
    int64_t now;
    bool request;
    int64_t added;
  } cases[] = {
      {"the first request", 0, 5 * kSecond, true, 0},
      {"a reply to it", 5 * kSecond, 5 * kSecond + 300, false, 300},
      {"the next request soon after", 5 * kSecond, 5 * kSecond + kSecond / 2, true, kSecond / 2},
      {"a request after an idle pause", 5 * kSecond, 6 * kSecond, true, 0},
      {"a reply that took long", 5 * kSecond, 8 * kSecond, false, 3 * kSecond},
      {"a clock that did not move", 5 * kSecond, 5 * kSecond, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ServingGap(c.last, c.now, c.request), c.added);
  }
}

// Through the server: the wait before the first request, an idle pause
// between two reads and the time after the last reply are not serving.
TEST(ServerStatistics, ServingTimeIsTheTimeSpentOnTheReads) {
  MemorySource source(PatternBytes(256 * 1024));
  ServerHarness harness;
  ASSERT_TRUE(harness.Begin(&source));
  using Clock = std::chrono::steady_clock;
  const Clock::time_point begun = Clock::now();
  constexpr auto kPause = std::chrono::milliseconds(1200);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(harness.ReadDisc(128 * 1024, 16 * 1024, {}, nullptr).size(), 128u * 1024);
  std::this_thread::sleep_for(kPause);
  ASSERT_EQ(harness.ReadDisc(128 * 1024, 16 * 1024, {}, nullptr).size(), 128u * 1024);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto wall =
      std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - begun).count();
  const int64_t serving = harness.server.Statistics().servingNanoseconds;
  EXPECT_GT(serving, 0);
  EXPECT_LE(serving, wall - std::chrono::nanoseconds(kPause).count() - 400'000'000) << wall;
}

TEST(ServerStatistics, ANewSetupStartsFromZero) {
  MemorySource source(PatternBytes(4096));
  ServerHarness harness;
  ASSERT_TRUE(harness.Begin(&source));
  ASSERT_EQ(harness.ReadDisc(4096, 4096, {}, nullptr).size(), 4096u);
  ASSERT_EQ(harness.server.Statistics().readRequests, 1u);
  harness.server.Stop();
  harness.server.Teardown();
  // What a run counted stays readable after its stop.
  EXPECT_EQ(harness.server.Statistics().readRequests, 1u);
  ASSERT_TRUE(harness.Setup(&source));
  EXPECT_EQ(harness.server.Statistics().readRequests, 0u);
}

// With "Auto Pace" on, the statistics carry the gap between blocks the
// server is at: the configured pace's first, shorter after a request without
// resends, longer after one with a resend; with it off, no pace.
TEST(ServerStatistics, AutomaticPacingShowsItsPace) {
  MemorySource source(PatternBytes(64 * 1024));
  ServerHarness harness;
  harness.settings.SetInt("Delay", 2);
  harness.settings.SetInt("Frequency", 4);  // a block every 0.5 ms
  harness.settings.SetInt("Auto Pace", 1);
  ASSERT_TRUE(harness.Begin(&source));
  const auto request = [&] {
    ASSERT_TRUE(harness.console->SendReadRequest(0, 8 * 1024));
    CollectUntilEnd(*harness.console);
  };
  request();
  const ServerStatistics first = harness.server.Statistics();
  EXPECT_TRUE(first.autoPacing);
  EXPECT_EQ(first.paceGapNanoseconds, 500000) << "the first request is not judged yet";
  request();
  const ServerStatistics clean = harness.server.Statistics();
  EXPECT_LT(clean.paceGapNanoseconds, first.paceGapNanoseconds) << "faster without resends";
  ASSERT_TRUE(harness.console->SendResend(3));
  CollectUntilEnd(*harness.console);
  request();
  EXPECT_GT(harness.server.Statistics().paceGapNanoseconds, clean.paceGapNanoseconds)
      << "slower after a resend";
  harness.settings.SetInt("Auto Pace", 0);
  harness.PushLive();
  request();
  EXPECT_FALSE(harness.server.Statistics().autoPacing);
}

// With "Delay" 0 automatic pacing starts at the ceiling: the setting's, or
// while it is unset the value the settings give it.
TEST(ServerStatistics, AutomaticPacingWithoutADelayStartsAtTheCeiling) {
  struct Case {
    const char* what;
    int32_t ceiling;  // 0: unset
    int64_t gap;
  };
  const Case cases[] = {
      {"unset", 0, std::llround(1e9 / kUnsetAutoPaceCeiling)},
      {"1000 KiB/s", 1000, 1000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemorySource source(PatternBytes(4096));
    ServerHarness harness;
    harness.settings.SetInt("Delay", 0);
    harness.settings.SetInt("Auto Pace", 1);
    if (c.ceiling != 0) {
      harness.settings.SetInt("Auto Pace Ceiling", c.ceiling);
    }
    ASSERT_TRUE(harness.Begin(&source));
    // A first request, which is not judged, is served at the start's pace.
    ASSERT_TRUE(harness.console->SendReadRequest(0, 1024));
    CollectUntilEnd(*harness.console);
    const ServerStatistics counted = harness.server.Statistics();
    EXPECT_TRUE(counted.autoPacing);
    EXPECT_EQ(counted.paceGapNanoseconds, c.gap);
  }
}

// A console that loses every 7th datagram whatever the pace: the read is
// whole, and automatic pacing does not take that loss for its own doing.
TEST(ServerStatistics, AutomaticPacingKeepsItsPaceOnALossyLink) {
  constexpr int32_t kLength = 512 * 1024;
  MemorySource source(PatternBytes(kLength, 9));
  ServerHarness harness;
  harness.settings.SetInt("Delay", 1);
  harness.settings.SetInt("Frequency", 2);  // 2000 blocks a second
  harness.settings.SetInt("Auto Pace", 1);
  ASSERT_TRUE(harness.Begin(&source));
  sim::ConsoleSimOptions options;
  options.dropEvery = 7;
  sim::ReadStats seen;
  ASSERT_EQ(harness.ReadDisc(kLength, 16 * 1024, options, &seen), source.Bytes());
  const ServerStatistics counted = harness.server.Statistics();
  EXPECT_GT(counted.resendRequests, 0u);
  ASSERT_TRUE(counted.autoPacing);
  // No slower than the start's 2000 blocks a second.
  EXPECT_LE(counted.paceGapNanoseconds, 500000);
}

}  // namespace
}  // namespace tarnwick::test
