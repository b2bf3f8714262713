// What the kernel counts of this process's threads: their ids, wake-ups and processor time.
#pragma once

#include <cstdint>
#include <set>

namespace tarnwick::bench {

// The ids of this process's threads (Linux tasks).
std::set<int> Tasks();
// Context switches of a thread: each is a wake-up after a wait or a
// preemption.
uint64_t ContextSwitches(int task);
// Processor time of a thread in seconds (user and system).
double ProcessorSeconds(int task);

}  // namespace tarnwick::bench
