// The request handler's sends as the worker's channel sees them, on a clock
// that moves only when the handler pauses: resends spaced like the blocks
// they stand for, and a reply's last Data datagrams sent with its End.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/datagram_check.h"
#include "server/read_cache.h"
#include "server/reply_channel.h"
#include "server/request_handler.h"
#include "server/server_config.h"
#include "server/server_harness.h"
#include "server/server_statistics.h"
#include "support/memory_source.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"

namespace tarnwick::test {
namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
using std::chrono::nanoseconds;

constexpr int64_t kMs = 1000000;  // ns

// A channel that records every send call with the datagrams it carried and
// the clock's time, and every pause asked for. Its clock stands still but for
// pauses, which move it to their deadlines; a pause may instead bring a stop
// or a newer read request, as the worker's pause would end for one.
class RecordingChannel : public ReplyChannel {
 public:
  struct Call {
    Clock::time_point at;
    std::vector<Bytes> datagrams;
  };
  enum class AtPause { Wait, Stop, NewerRequest };

  void Send(const uint8_t* data, int32_t length) override {
    calls.push_back({now, {Bytes(data, data + length)}});
  }
  void SendBurst(const DatagramParts* datagrams, int32_t count) override {
    Call call{now, {}};
    for (int32_t i = 0; i < count; ++i) {
      Bytes datagram(datagrams[i].head, datagrams[i].head + datagrams[i].headLength);
      datagram.insert(datagram.end(), datagrams[i].body,
                      datagrams[i].body + datagrams[i].bodyLength);
      call.datagrams.push_back(datagram);
    }
    calls.push_back(call);
  }
  Clock::time_point Now() const override { return now; }
  void PauseUntil(Clock::time_point deadline) override {
    pauses.push_back(deadline);
    if (atPause == AtPause::Stop) {
      stop = true;
    } else if (atPause == AtPause::NewerRequest) {
      newerRequest = true;
    } else if (deadline > now) {
      now = deadline;
    }
  }
  bool StopRequested() const override { return stop; }
  bool NewerRequestWaiting() override { return newerRequest; }

  std::vector<Call> calls;
  std::vector<Clock::time_point> pauses;
  Clock::time_point now{};
  AtPause atPause = AtPause::Wait;
  bool stop = false;
  bool newerRequest = false;
};

// A handler over a 64 KiB disc, no cache, with the pacing given.
class HandlerSends : public ::testing::Test {
 protected:
  void Start(const PaceSettings& pace) {
    LiveConfig config;
    config.pace = pace;
    live.Publish(config);
    source.Open("");
    cache.SetSource(&source);
    handler = std::make_unique<RequestHandler>(live, log, cache, channel, counters);
  }
  void ReadRequest(int32_t offset, uint32_t length) {
    const Bytes request = tarnwick::test::ReadRequest(offset, length);
    std::copy(request.begin(), request.end(), handler->Buffer());
    handler->HandleDatagram(DatagramCheck::ReadRequest, kReadRequestSize);
  }
  void Resend(uint16_t block) {
    const Bytes resend = {0xFF, 0, static_cast<uint8_t>(block >> 8), static_cast<uint8_t>(block)};
    std::copy(resend.begin(), resend.end(), handler->Buffer());
    handler->HandleDatagram(DatagramCheck::Resend, kHeaderSize);
  }
  // The times of the Data datagrams sent from call `first` on.
  std::vector<Clock::time_point> DataTimes(size_t first = 0) const {
    std::vector<Clock::time_point> times;
    for (size_t i = first; i < channel.calls.size(); ++i) {
      for (const Bytes& datagram : channel.calls[i].datagrams) {
        if (datagram[0] == 1) {
          times.push_back(channel.calls[i].at);
        }
      }
    }
    return times;
  }

  MemorySource source{PatternBytes(64 * 1024, 9)};
  ServerCounters counters;
  std::atomic<bool> stopRequested{false};
  ReadCache cache{counters, stopRequested};
  LiveConfigSlot live;
  RecordingSink log;
  RecordingChannel channel;
  std::unique_ptr<RequestHandler> handler;
};

PaceSettings Pace(int32_t delay, int32_t frequency, bool even, bool automatic,
                  int32_t ceiling = 4096) {
  PaceSettings pace;
  pace.delay = delay;
  pace.frequency = frequency;
  pace.even = even;
  pace.automatic = automatic;
  pace.ceiling = ceiling;
  return pace;
}

// Three resends after a read request of three blocks: with even or automatic
// pacing no resend's Data datagram goes sooner than the pacer's gap after the
// Data datagram before it (the request's last block, or the resend before);
// with bursts they go at once, back to back.
TEST_F(HandlerSends, ResendsKeepThePacersGapAfterTheDataBefore) {
  struct Case {
    const char* what;
    PaceSettings pace;
    int64_t gap;  // ns between two Data datagrams at the least; 0: at once
  };
  const Case cases[] = {
      {"bursts 20/16", Pace(20, 16, false, false), 0},
      {"bursts without pauses", Pace(0, 16, false, false), 0},
      {"even 20/16", Pace(20, 16, true, false), 1250000},
      {"even 10/4", Pace(10, 4, true, false), 2500000},
      {"automatic at the configured 20/16", Pace(20, 16, false, true), 1250000},
      {"automatic at the ceiling, 1000 KiB/s", Pace(0, 16, false, true, 1000), kMs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    channel = RecordingChannel{};
    Start(c.pace);
    ReadRequest(0, 3000);  // blocks 0 to 2
    const size_t pausesBefore = channel.pauses.size();
    for (const uint16_t block : {0, 2, 1}) {
      Resend(block);
    }
    const std::vector<Clock::time_point> times = DataTimes();
    ASSERT_EQ(times.size(), 6u);
    for (size_t i = 3; i < times.size(); ++i) {
      SCOPED_TRACE("resend " + std::to_string(i - 3));
      EXPECT_GE(times[i] - times[i - 1], nanoseconds(c.gap));
      if (c.gap == 0) {
        EXPECT_EQ(times[i], times[i - 1]);
      }
    }
    if (c.gap == 0) {
      EXPECT_EQ(channel.pauses.size(), pausesBefore);
    } else {
      // The first resend found the gap gone already, in the pause after the
      // request's last block; the two after it waited for it.
      EXPECT_EQ(channel.pauses.size(), pausesBefore + 2);
    }
    handler.reset();
  }
}

// A stop or a newer read request that ends a resend's wait leaves the resend
// unanswered: neither its Data datagram nor an End, which the console could
// take for the newer request's.
TEST_F(HandlerSends, AResendWhoseWaitIsCutShortSendsNothing) {
  for (const auto atPause :
       {RecordingChannel::AtPause::Stop, RecordingChannel::AtPause::NewerRequest}) {
    SCOPED_TRACE(atPause == RecordingChannel::AtPause::Stop ? "stop" : "newer request");
    channel = RecordingChannel{};
    Start(Pace(20, 16, true, false));
    ReadRequest(0, 3000);
    Resend(1);  // the gap has passed: at once
    const size_t sent = channel.calls.size();
    channel.atPause = atPause;
    Resend(2);
    EXPECT_EQ(channel.calls.size(), sent);
    EXPECT_EQ(counters.Snapshot().dataDatagrams, 4u);
    handler.reset();
    counters.Reset();
  }
}

// The End goes out in the same send as the Data datagrams before it, with the
// bytes of today's datagrams; only a pause after the last block sends it by
// itself, after the pause. Only Data datagrams count as Data.
TEST_F(HandlerSends, TheEndGoesInTheSameSendAsTheLastData) {
  struct Case {
    const char* what;
    bool cache;
    PaceSettings pace;
    uint32_t length;
    size_t calls;      // sends of the reply, 0 when it depends on the source's reads
    bool pauseBefore;  // a pause after the last block: the End by itself
  };
  const Case cases[] = {
      {"32 bytes", false, Pace(0, 16, false, false), 32, 1, false},
      {"32 bytes from the cache", true, Pace(0, 16, false, false), 32, 1, false},
      {"1000 bytes", false, Pace(0, 16, false, false), 1000, 1, false},
      {"2048 bytes, an empty last block", false, Pace(0, 16, false, false), 2048, 0, false},
      {"past one send's worth", true, Pace(0, 16, false, false), 64 * 1024, 0, false},
      {"bursts of 16", true, Pace(20, 16, false, false), 20 * 1024, 0, false},
      {"a pause after the last block", true, Pace(20, 2, false, false), 4096, 0, true},
      {"even pacing", true, Pace(20, 16, true, false), 2048, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    channel = RecordingChannel{};
    cache.Allocate(c.cache ? 1024 * 1024 : 0);
    Start(c.pace);
    ReadRequest(0, c.length);
    std::vector<Bytes> wire;
    for (const RecordingChannel::Call& call : channel.calls) {
      wire.insert(wire.end(), call.datagrams.begin(), call.datagrams.end());
    }
    ASSERT_GE(channel.calls.size(), 1u);
    if (c.calls != 0) {
      EXPECT_EQ(channel.calls.size(), c.calls);
    }
    const std::vector<Bytes>& lastCall = channel.calls.back().datagrams;
    if (c.pauseBefore) {
      EXPECT_EQ(lastCall.size(), 1u);
    } else {
      ASSERT_GE(lastCall.size(), 2u);
      EXPECT_EQ(lastCall[lastCall.size() - 2][0], 1) << "the last Data datagram before the End";
    }
    // Block by block as the wire format gives them, then the End with the
    // last block's number.
    const uint32_t rounded = (c.length + 31) / 32 * 32;
    const uint32_t blocks = rounded / 1024 + 1;
    ASSERT_EQ(wire.size(), blocks + 1);
    for (uint32_t block = 0; block < blocks; ++block) {
      const uint32_t payload = std::min<uint32_t>(rounded - block * 1024, 1024);
      Bytes expected = {1, 0, static_cast<uint8_t>(block >> 8), static_cast<uint8_t>(block)};
      expected.insert(expected.end(), source.Bytes().begin() + block * 1024,
                      source.Bytes().begin() + block * 1024 + payload);
      EXPECT_EQ(wire[block], expected) << "block " << block;
    }
    const uint32_t last = blocks - 1;
    EXPECT_EQ(wire.back(),
              (Bytes{2, 0, static_cast<uint8_t>(last >> 8), static_cast<uint8_t>(last)}));
    EXPECT_EQ(counters.Snapshot().dataDatagrams, blocks);
    handler.reset();
    cache.Release();
    counters.Reset();
  }
}

// A resend's Data datagram and its End go in one send, with the bytes they
// always had; an unreadable block gets the End alone.
TEST_F(HandlerSends, AResendsDataAndEndGoInOneSend) {
  source.FailBytes(2048, 3072);
  Start(Pace(0, 16, false, false));
  ReadRequest(0, 1056);  // blocks 0 and 1, the last of 32 bytes
  const size_t answered = channel.calls.size();
  Resend(1);
  Resend(2);  // past the request's end: an empty Data datagram
  channel.calls.erase(channel.calls.begin(), channel.calls.begin() + answered);
  Bytes one = {1, 0, 0, 1};
  one.insert(one.end(), source.Bytes().begin() + 1024, source.Bytes().begin() + 1056);
  ASSERT_EQ(channel.calls.size(), 2u);
  EXPECT_EQ(channel.calls[0].datagrams, (std::vector<Bytes>{one, {2, 0, 0, 1}}));
  EXPECT_EQ(channel.calls[1].datagrams, (std::vector<Bytes>{{1, 0, 0, 2}, {2, 0, 0, 2}}));

  ReadRequest(0, 4096);  // block 2 cannot be read
  channel.calls.clear();
  Resend(2);
  ASSERT_EQ(channel.calls.size(), 1u);
  EXPECT_EQ(channel.calls[0].datagrams, (std::vector<Bytes>{{2, 0, 0, 2}}));
}

}  // namespace
}  // namespace tarnwick::test
