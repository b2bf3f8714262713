// Senders other than the console: how their read requests are told in the
// log as time goes on, and that a burst of their datagrams does not crowd out
// the console's.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/server_harness.h"
#include "support/held_port.h"

namespace tarnwick::test {
namespace {

using Clock = std::chrono::steady_clock;

// The clock the server's log limits count by in these tests: moved by hand.
std::atomic<int64_t> gSeconds{0};
Clock::time_point MovedClock() {
  return Clock::time_point{} + std::chrono::seconds(gSeconds.load());
}

std::string Address(int stranger) {
  return "127.0.0." + std::to_string(2 + stranger);
}

std::string Named(int stranger) {
  return "Read request from " + Address(stranger) +
         " ignored: \"GC Address\" is 127.0.0.1 (set it to " + Address(stranger) +
         " in settings.ini if that is the console)\n";
}

const std::string kFurther =
    "Read requests from further senders ignored and not named (16 named in ten minutes): \"GC "
    "Address\" is 127.0.0.1 (set it in settings.ini to the console's address)\n";

// Each line names a sender once in ten minutes, four lines a minute at most,
// from a table of 16: with the table full of senders named in the last ten
// minutes one line says that more came, and a sender is named again (a
// console at a new address among them) once an entry has aged out.
TEST(OtherSenders, NamesAgeOutSoThatANewSenderIsNamedAfterMany) {
  if (!SecondLoopbackSenderIsSeen()) {
    GTEST_SKIP() << kNoSecondLoopbackSender;
  }
  gSeconds = 0;
  MemorySource source(PatternBytes(4096));
  ServerHarness harness;
  harness.server.SetLogClock(&MovedClock);
  ASSERT_TRUE(harness.Begin(&source));
  std::vector<std::unique_ptr<sim::ConsoleSim>> strangers;
  for (int i = 0; i < 19; ++i) {
    strangers.push_back(harness.OpenConsole(Address(i)));
    ASSERT_NE(strangers.back(), nullptr);
  }
  struct Knock {
    int64_t second;
    int stranger;
    std::string told;
  };
  std::vector<Knock> knocks;
  // Sixteen senders, four a minute: all named.
  for (int i = 0; i < 16; ++i) {
    knocks.push_back({15 * i, i, Named(i)});
  }
  const Knock later[] = {
      {240, 16, kFurther},
      {250, 17, ""},  // said once
      {255, 0, ""},   // named at 0
      {300, 16, ""},
      {600, 17, Named(17)},  // the entry of second 0 has aged out
      {601, 0, ""},          // its entry is taken, and the others are fresh
      {615, 0, Named(0)},    // the entry of second 15 has aged out
      {620, 18, ""},         // the line of second 240 is not yet ten minutes old
      {840, 18, Named(18)},
      // Four lines a minute at most: at 840 and three more.
      {841, 1, Named(1)},
      {842, 2, Named(2)},
      {843, 3, Named(3)},
      {844, 4, ""},
      {900, 4, Named(4)},
  };
  knocks.insert(knocks.end(), std::begin(later), std::end(later));
  for (const Knock& knock : knocks) {
    SCOPED_TRACE("second " + std::to_string(knock.second) + ", " + Address(knock.stranger));
    gSeconds = knock.second;
    harness.log.Reset();
    const uint64_t before = harness.server.Statistics().ignoredDatagrams;
    sim::ConsoleSim& stranger = *strangers[static_cast<size_t>(knock.stranger)];
    ASSERT_TRUE(stranger.SendReadRequest(0, 1024));
    // A resend behind it: once it is counted, the read request's line is out.
    ASSERT_TRUE(stranger.SendResend(0));
    ASSERT_TRUE(
        WaitUntil([&] { return harness.server.Statistics().ignoredDatagrams >= before + 2; }));
    EXPECT_EQ(harness.log.Text(), knock.told);
    EXPECT_TRUE(stranger.ReceiveAll(0).empty());
  }
  harness.server.Stop();
}

// A burst of other senders' datagrams while the worker pauses between the
// blocks of a request, more than the system's usual receive buffer holds:
// the console's resend that follows it is still answered after the request.
TEST(OtherSenders, ABurstDuringAPauseDoesNotCrowdOutTheConsole) {
  if (!SecondLoopbackSenderIsSeen()) {
    GTEST_SKIP() << kNoSecondLoopbackSender;
  }
  constexpr int kBurst = 3000;
  MemorySource source(PatternBytes(64 * 1024));
  ServerHarness harness;
  harness.settings.SetInt("Delay", 1000);
  harness.settings.SetInt("Frequency", 1);
  ASSERT_TRUE(harness.Begin(&source));
  auto stranger = harness.OpenConsole("127.0.0.2");
  ASSERT_NE(stranger, nullptr);
  sim::ConsoleSim& console = *harness.console;
  // Blocks 0 to 2, a pause of a second after blocks 1 and 2.
  ASSERT_TRUE(console.SendReadRequest(0, 2048));
  std::vector<sim::Datagram> received = ReceiveCount(console, 2);
  ASSERT_EQ(received.size(), 2u);
  for (int i = 0; i < kBurst; ++i) {
    stranger->SendReadRequest(i * 1024, 1024);
  }
  // Within the pause: once the server has taken what it will of the burst
  // (its count stands still), or after a while if it takes nothing.
  uint64_t seen = 0;
  WaitUntil(
      [&] {
        const uint64_t now = harness.server.Statistics().ignoredDatagrams;
        const bool still = now == seen && now > 0;
        seen = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return still;
      },
      std::chrono::milliseconds(300));
  ASSERT_TRUE(console.SendResend(1));
  for (sim::Datagram& datagram : ReceiveCount(console, 4)) {
    received.push_back(std::move(datagram));
  }
  std::vector<std::vector<uint8_t>> headers;
  for (const sim::Datagram& datagram : received) {
    headers.emplace_back(datagram.bytes.begin(), datagram.bytes.begin() + 4);
  }
  EXPECT_EQ(headers, (std::vector<std::vector<uint8_t>>{Header(1, 0), Header(1, 1), Header(1, 2),
                                                        Header(2, 2), Header(1, 1), Header(2, 1)}));
}

}  // namespace
}  // namespace tarnwick::test
