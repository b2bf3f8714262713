// The server's counters, kept atomic by the worker and read as a snapshot from any thread.
#include "server/server_statistics.h"

#include <chrono>

namespace tarnwick {
namespace {

// SetPace and Snapshot both mask with this bit, so the two must change together; it leaves 63 bits
// for the gap.
constexpr uint64_t kAutomaticBit = uint64_t{1} << 63;

int64_t SteadyNanoseconds() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
}

}  // namespace

// With the last activity at 5.0 s, a request at 5.4 s adds 400,000,000 ns. A request at 6.0 s adds
// 0, since the limit itself counts as idle, while a reply at 6.0 s adds the full second.
int64_t ServingGap(int64_t lastNanoseconds, int64_t nowNanoseconds, bool request) {
  // Without the zero check the first request would add the steady clock's whole reading. The
  // second check keeps the serving time from ever shrinking.
  if (lastNanoseconds == 0 || nowNanoseconds <= lastNanoseconds) {
    return 0;
  }
  const int64_t gap = nowNanoseconds - lastNanoseconds;
  return request && gap >= kIdleGapNanoseconds ? 0 : gap;
}

// The stamp moves on even when the gap counts as 0, so an idle pause is dropped once and the reply
// after it is measured from the request that ended it.
void ServerCounters::StampServing(int64_t nowNanoseconds, bool request) {
  const int64_t gap =
      ServingGap(lastActivity.load(std::memory_order_relaxed), nowNanoseconds, request);
  serving.store(serving.load(std::memory_order_relaxed) + gap, std::memory_order_relaxed);
  lastActivity.store(nowNanoseconds, std::memory_order_relaxed);
}

// One clock reading serves both stamps.
void ServerCounters::StampRequest() {
  const int64_t now = SteadyNanoseconds();
  lastRequest.store(now, std::memory_order_relaxed);
  StampServing(now, true);
}

void ServerCounters::CountData(uint32_t datagrams, uint64_t payloadBytes) {
  Add(dataDatagrams, datagrams);
  Add(payload, payloadBytes);
  StampServing(SteadyNanoseconds(), false);
}

void ServerCounters::CountReadRequest() {
  Add(readRequests, 1);
  StampRequest();
}

void ServerCounters::CountResendRequest() {
  Add(resendRequests, 1);
  StampRequest();
}

// The gap's own bit 63 is cleared first, so a negative gap could not switch the automatic flag on.
void ServerCounters::SetPace(bool automatic, int64_t gapNanoseconds) {
  const uint64_t word =
      (automatic ? kAutomaticBit : 0) | (static_cast<uint64_t>(gapNanoseconds) & ~kAutomaticBit);
  pace.store(word, std::memory_order_relaxed);
}

// Each counter is loaded on its own with no ordering between them, so a snapshot taken amid
// counting may show a request whose time stamp is still the previous one.
ServerStatistics ServerCounters::Snapshot() const {
  ServerStatistics snapshot;
  snapshot.readRequests = readRequests.load(std::memory_order_relaxed);
  snapshot.resendRequests = resendRequests.load(std::memory_order_relaxed);
  snapshot.dataDatagrams = dataDatagrams.load(std::memory_order_relaxed);
  snapshot.payloadBytes = payload.load(std::memory_order_relaxed);
  snapshot.cacheFills = cacheFills.load(std::memory_order_relaxed);
  snapshot.ignoredDatagrams = ignored.load(std::memory_order_relaxed);
  snapshot.unreadableBlocks = unreadable.load(std::memory_order_relaxed);
  snapshot.lastRequestNanoseconds = lastRequest.load(std::memory_order_relaxed);
  snapshot.servingNanoseconds = serving.load(std::memory_order_relaxed);
  const uint64_t word = pace.load(std::memory_order_relaxed);
  snapshot.autoPacing = (word & kAutomaticBit) != 0;
  snapshot.paceGapNanoseconds = static_cast<int64_t>(word & ~kAutomaticBit);
  return snapshot;
}

// A zero lastActivity makes the next request add no serving time. The pace reads as not automatic
// with a gap of 0 until SetPace is called again.
void ServerCounters::Reset() {
  for (auto* counter : {&readRequests, &resendRequests, &dataDatagrams, &payload, &cacheFills,
                        &ignored, &unreadable, &pace}) {
    counter->store(0, std::memory_order_relaxed);
  }
  for (auto* stamp : {&lastRequest, &serving, &lastActivity}) {
    stamp->store(0, std::memory_order_relaxed);
  }
}

}  // namespace tarnwick
