// Who the console's session belongs to, and which of its read requests is
// served: the port of the read request that began it, and the newest one.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "server/server_harness.h"

namespace tarnwick::test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t kDiscSize = 256 * 1024;

// Data block `block` of a request at `offset` with `payload` bytes of the disc.
Bytes Data(const Bytes& disc, int32_t offset, uint16_t block, int32_t payload) {
  Bytes datagram = Header(1, block);
  const size_t from = static_cast<size_t>(offset) + size_t{block} * 1024;
  datagram.insert(datagram.end(), disc.begin() + static_cast<std::ptrdiff_t>(from),
                  disc.begin() + static_cast<std::ptrdiff_t>(from + payload));
  return datagram;
}

// The whole answer to a request for `length` bytes (a multiple of 32) at
// `offset` inside the disc: a block for every 1024 bytes up to and including
// the length, then the End.
std::vector<Bytes> Answer(const Bytes& disc, int32_t offset, int32_t length) {
  std::vector<Bytes> answer;
  for (int32_t position = 0; position <= length; position += 1024) {
    answer.push_back(Data(disc, offset, static_cast<uint16_t>(position / 1024),
                          std::min(length - position, 1024)));
  }
  answer.push_back(Header(2, static_cast<uint16_t>(length / 1024)));
  return answer;
}

// The answer to a resend of a full block of a request at `offset`.
std::vector<Bytes> ResendAnswer(const Bytes& disc, int32_t offset, uint16_t block) {
  return {Data(disc, offset, block, 1024), Header(2, block)};
}

std::vector<Bytes> BytesOf(const std::vector<sim::Datagram>& datagrams) {
  std::vector<Bytes> bytes;
  for (const sim::Datagram& datagram : datagrams) {
    bytes.push_back(datagram.bytes);
  }
  return bytes;
}

enum class From { Console, OtherPort };

struct Step {
  From from;
  Bytes datagram;
  // What comes back to the sender; the other socket gets nothing.
  std::vector<Bytes> replies;
};

// The console's own socket, and a second one on its address: another
// program on the console's machine, or the loader started again.
struct SessionFixture {
  SessionFixture() {
    EXPECT_TRUE(harness.Begin(&source));
    other = harness.OpenConsole("127.0.0.1");
  }
  sim::ConsoleSim& Socket(From from) { return from == From::Console ? *harness.console : *other; }

  MemorySource source{PatternBytes(kDiscSize)};
  ServerHarness harness;
  std::unique_ptr<sim::ConsoleSim> other;
};

TEST(Session, ResendsAndTheCloseAreTakenFromTheSessionsPortOnly) {
  const Bytes disc = PatternBytes(kDiscSize);
  const int32_t console = 4096;
  const int32_t elsewhere = 100 * 1024;
  const Bytes close;
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"a resend before any read request is not answered",
       {{From::Console, Header(0xFF, 0), {}},
        {From::Console, ReadRequest(console, 8192), Answer(disc, console, 8192)}}},
      {"another port's resend is not answered",
       {{From::Console, ReadRequest(console, 8192), Answer(disc, console, 8192)},
        {From::OtherPort, Header(0xFF, 5), {}},
        {From::Console, Header(0xFF, 5), ResendAnswer(disc, console, 5)}}},
      {"another port's close does not end the session",
       {{From::Console, ReadRequest(console, 8192), Answer(disc, console, 8192)},
        {From::OtherPort, close, {}},
        {From::Console, Header(0xFF, 5), ResendAnswer(disc, console, 5)},
        {From::Console, ReadRequest(console, 64), Answer(disc, console, 64)}}},
      {"another port's read request begins a session of its own",
       {{From::Console, ReadRequest(console, 8192), Answer(disc, console, 8192)},
        {From::OtherPort, ReadRequest(elsewhere, 8192), Answer(disc, elsewhere, 8192)},
        // Never the other request's bytes.
        {From::Console, Header(0xFF, 5), {}},
        {From::OtherPort, Header(0xFF, 5), ResendAnswer(disc, elsewhere, 5)},
        // The console asks again and has its session back.
        {From::Console, ReadRequest(console, 8192), Answer(disc, console, 8192)},
        {From::OtherPort, Header(0xFF, 5), {}},
        {From::Console, Header(0xFF, 5), ResendAnswer(disc, console, 5)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SessionFixture fixture;
    ASSERT_NE(fixture.other, nullptr);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i));
      const Step& step = c.steps[i];
      sim::ConsoleSim& sender = fixture.Socket(step.from);
      sim::ConsoleSim& bystander =
          fixture.Socket(step.from == From::Console ? From::OtherPort : From::Console);
      ASSERT_TRUE(sender.SendRaw(step.datagram.data(), step.datagram.size()));
      if (step.replies.empty()) {
        EXPECT_TRUE(sender.ReceiveAll(50).empty());
      } else {
        EXPECT_EQ(CollectUntilEnd(sender), step.replies);
      }
      EXPECT_TRUE(bystander.ReceiveAll(20).empty());
      EXPECT_TRUE(fixture.harness.server.IsRunning());
    }
    EXPECT_EQ(fixture.harness.log.Text(), "");
  }
}

// A console that asks anew has given up on the request in progress: the
// newer request is answered after the burst being sent, and the rest of the
// older one, its End included, never comes. From the same port, or from
// another one, as a restarted loader asks; between paced bursts, or between
// the runs of blocks that a slow source reads without a cache or pauses.
TEST(Session, ANewerReadRequestCutsTheOneInProgressShort) {
  const Bytes disc = PatternBytes(kDiscSize);
  constexpr int32_t kLong = 64 * 1024;  // 65 blocks
  // Four runs of one burst's blocks, each read in one go.
  constexpr int32_t kSlowLong = 240 * 1024;  // 241 blocks
  constexpr int32_t kNewer = 8192;
  struct Case {
    const char* what;
    From asker;
    bool slowSource;
  };
  const Case cases[] = {
      {"same port, paced", From::Console, false},
      {"another port, paced", From::OtherPort, false},
      {"same port, a slow source", From::Console, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const From asker = c.asker;
    SessionFixture fixture;
    ASSERT_NE(fixture.other, nullptr);
    int32_t length = kLong;
    if (c.slowSource) {
      // Some 300 ms a run of 63 blocks ("Cache" is 0).
      fixture.source.SetTimePerMiB(std::chrono::seconds(5));
      length = kSlowLong;
    } else {
      // A pause after every block but the first.
      fixture.harness.settings.SetInt("Delay", 40);
      fixture.harness.settings.SetInt("Frequency", 1);
      fixture.harness.PushLive();
    }
    sim::ConsoleSim& console = *fixture.harness.console;
    ASSERT_TRUE(console.SendReadRequest(0, length));
    sim::Datagram first;
    ASSERT_TRUE(console.Receive(&first, 5000));
    ASSERT_TRUE(fixture.Socket(asker).SendReadRequest(kNewer, 1024));

    // The older request's blocks that went out before it was cut, in order
    // and whole; then, on the asker's socket, the newer one's answer alone.
    std::vector<Bytes> received = {first.bytes};
    for (Bytes& bytes : CollectUntilEnd(fixture.Socket(asker))) {
      received.push_back(std::move(bytes));
    }
    if (asker == From::OtherPort) {
      const std::vector<Bytes> newer = {received.begin() + 1, received.end()};
      EXPECT_EQ(newer, Answer(disc, kNewer, 1024));
      received.resize(1);
      for (Bytes& bytes : BytesOf(console.ReceiveAll(100))) {
        received.push_back(std::move(bytes));
      }
    } else {
      const std::vector<Bytes> newer = Answer(disc, kNewer, 1024);
      ASSERT_GE(received.size(), newer.size());
      EXPECT_EQ(std::vector<Bytes>(received.end() - static_cast<std::ptrdiff_t>(newer.size()),
                                   received.end()),
                newer);
      received.resize(received.size() - newer.size());
    }
    ASSERT_LT(received.size(), static_cast<size_t>(length / 1024 + 1));
    for (size_t i = 0; i < received.size(); ++i) {
      EXPECT_EQ(received[i], Data(disc, 0, static_cast<uint16_t>(i), 1024)) << "block " << i;
    }
    EXPECT_TRUE(console.ReceiveAll(100).empty());
    EXPECT_TRUE(fixture.harness.server.IsRunning());
  }
}

// Resends that come while a request is served are no newer request: the
// request runs to its End, and they are answered after it, as they came.
TEST(Session, ResendsDuringARequestAreAnsweredAfterIt) {
  const Bytes disc = PatternBytes(kDiscSize);
  SessionFixture fixture;
  fixture.harness.settings.SetInt("Delay", 40);
  fixture.harness.settings.SetInt("Frequency", 1);
  fixture.harness.PushLive();
  sim::ConsoleSim& console = *fixture.harness.console;
  ASSERT_TRUE(console.SendReadRequest(0, 8192));
  sim::Datagram first;
  ASSERT_TRUE(console.Receive(&first, 5000));
  ASSERT_TRUE(console.SendResend(3));
  ASSERT_TRUE(console.SendResend(0));
  std::vector<Bytes> expected = Answer(disc, 0, 8192);
  for (const uint16_t block : {3, 0}) {
    for (Bytes& bytes : ResendAnswer(disc, 0, block)) {
      expected.push_back(std::move(bytes));
    }
  }
  std::vector<Bytes> received = {first.bytes};
  for (Bytes& bytes : BytesOf(ReceiveCount(console, expected.size() - 1))) {
    received.push_back(std::move(bytes));
  }
  EXPECT_EQ(received, expected);
}

}  // namespace
}  // namespace tarnwick::test
