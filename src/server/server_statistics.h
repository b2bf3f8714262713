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
  // Whether "Auto Pace" is on, and the nanoseconds between two blocks at the
  // rate it is at.
  bool autoPacing = false;
  int64_t paceGapNanoseconds = 0;
};

// The counters behind ServerStatistics. One thread counts at a time (the
// worker while it serves, the set-up before it starts), so counting is a
// plain load and store without a locked instruction; a snapshot may be taken
// from any thread at any moment.
class ServerCounters {
 public:
  void CountReadRequest();
  void CountResendRequest();
  void CountData(uint32_t payloadBytes) {
    Add(dataDatagrams, 1);
    Add(payload, payloadBytes);
  }
  // The Data datagrams of one burst, sent in one go.
  void CountData(uint32_t datagrams, uint64_t payloadBytes) {
    Add(dataDatagrams, datagrams);
    Add(payload, payloadBytes);
  }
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

  std::atomic<uint64_t> readRequests{0};
  std::atomic<uint64_t> resendRequests{0};
  std::atomic<uint64_t> dataDatagrams{0};
  std::atomic<uint64_t> payload{0};
  std::atomic<uint64_t> cacheFills{0};
  std::atomic<uint64_t> ignored{0};
  std::atomic<uint64_t> unreadable{0};
  std::atomic<int64_t> lastRequest{0};
  // The pace in one word, so that a snapshot never pairs one pace's gap with
  // another's switch: bit 63 set when automatic, the gap below.
  std::atomic<uint64_t> pace{0};
};

}  // namespace tarnwick
