// What a server has done since it was set up: the statistics and the counters behind them.
#pragma once

#include <atomic>
#include <cstdint>

namespace tarnwick {

// What a server has done since it was set up.
struct ServerStatistics {
  uint64_t readRequests = 0;
  uint64_t resendRequests = 0;
  uint64_t dataDatagrams = 0;  // Data datagrams sent
  uint64_t payloadBytes = 0;   // disc bytes in them
  uint64_t cacheFills = 0;
  // Datagrams not answered: too short, of an unknown kind, or from another
  // sender than the console.
  uint64_t ignoredDatagrams = 0;
  // Blocks the source could not read, each time one was asked for: not sent.
  uint64_t unreadableBlocks = 0;
  // Steady-clock time of the last read or resend request, in nanoseconds;
  // 0 before the first.
  int64_t lastRequestNanoseconds = 0;
  // Time spent serving, in nanoseconds: from each request to its last reply,
  // and from a reply to the next request unless the console was idle in
  // between (ServingGap), so that an average over it is the rate the
  // console got.
  int64_t servingNanoseconds = 0;
  // Whether "Auto Pace" is on, and the nanoseconds between two blocks at the
  // rate it is at.
  bool autoPacing = false;
  int64_t paceGapNanoseconds = 0;
};

// A pause of at least this long between a reply and the next request is
// idle time, not serving: the console was not reading.
inline constexpr int64_t kIdleGapNanoseconds = 1'000'000'000;

// What the time from the last request or reply at `lastNanoseconds` (0:
// none yet) to a request (`request`) or a reply at `nowNanoseconds` adds to
// the time spent serving. A reply's wait always counts: the server was busy
// with the request. A request's counts unless it follows a pause of
// kIdleGapNanoseconds or more.
int64_t ServingGap(int64_t lastNanoseconds, int64_t nowNanoseconds, bool request);

// The counters behind ServerStatistics. One thread counts at a time (the
// worker while it serves, the set-up before it starts), so counting is a
// plain load and store without a locked instruction; a snapshot may be taken
// from any thread at any moment.
class ServerCounters {
 public:
  void CountReadRequest();
  void CountResendRequest();
  void CountData(uint32_t payloadBytes) { CountData(1, payloadBytes); }
  // The Data datagrams of one burst, sent in one go.
  void CountData(uint32_t datagrams, uint64_t payloadBytes);
  void CountCacheFill() { Add(cacheFills, 1); }
  void CountIgnored() { Add(ignored, 1); }
  void CountUnreadable() { Add(unreadable, 1); }
  void SetPace(bool automatic, int64_t gapNanoseconds);

  ServerStatistics Snapshot() const;
  // Only while nothing counts.
  void Reset();

 private:
  static void Add(std::atomic<uint64_t>& counter, uint64_t amount) {
    counter.store(counter.load(std::memory_order_relaxed) + amount, std::memory_order_relaxed);
  }
  void StampRequest();
  // Adds the time since the last request or reply to the serving time.
  void StampServing(int64_t nowNanoseconds, bool request);

  std::atomic<uint64_t> readRequests{0};
  std::atomic<uint64_t> resendRequests{0};
  std::atomic<uint64_t> dataDatagrams{0};
  std::atomic<uint64_t> payload{0};
  std::atomic<uint64_t> cacheFills{0};
  std::atomic<uint64_t> ignored{0};
  std::atomic<uint64_t> unreadable{0};
  std::atomic<int64_t> lastRequest{0};
  std::atomic<int64_t> serving{0};
  // The last request or reply, for the serving time.
  std::atomic<int64_t> lastActivity{0};
  // The pace in one word, so that a snapshot never pairs one pace's gap with
  // another's switch: bit 63 set when automatic, the gap below.
  std::atomic<uint64_t> pace{0};
};

}  // namespace tarnwick
