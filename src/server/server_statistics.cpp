#include "server/server_statistics.h"

#include <chrono>

namespace tarnwick {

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
  return snapshot;
}

void ServerCounters::Reset() {
  for (auto* counter : {&readRequests, &resendRequests, &dataDatagrams, &payload, &cacheFills,
                        &ignored, &unreadable}) {
    counter->store(0, std::memory_order_relaxed);
  }
  lastRequest.store(0, std::memory_order_relaxed);
}

}  // namespace tarnwick
