// The server's counters, kept atomic by the worker and read as a snapshot from any thread.
#include "server/server_statistics.h"

#include <chrono>

namespace tarnwick {
namespace {

constexpr uint64_t kAutomaticBit = uint64_t{1} << 63;

}  // namespace

void ServerCounters::StampRequest() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  lastRequest.store(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count(),
                    std::memory_order_relaxed);
}

void ServerCounters::CountReadRequest() {
  Add(readRequests, 1);
  StampRequest();
}

void ServerCounters::CountResendRequest() {
  Add(resendRequests, 1);
  StampRequest();
}

void ServerCounters::SetPace(bool automatic, int64_t gapNanoseconds) {
  const uint64_t word =
      (automatic ? kAutomaticBit : 0) | (static_cast<uint64_t>(gapNanoseconds) & ~kAutomaticBit);
  pace.store(word, std::memory_order_relaxed);
}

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
  const uint64_t word = pace.load(std::memory_order_relaxed);
  snapshot.autoPacing = (word & kAutomaticBit) != 0;
  snapshot.paceGapNanoseconds = static_cast<int64_t>(word & ~kAutomaticBit);
  return snapshot;
}

void ServerCounters::Reset() {
  for (auto* counter : {&readRequests, &resendRequests, &dataDatagrams, &payload, &cacheFills,
                        &ignored, &unreadable, &pace}) {
    counter->store(0, std::memory_order_relaxed);
  }
  lastRequest.store(0, std::memory_order_relaxed);
}

}  // namespace tarnwick
