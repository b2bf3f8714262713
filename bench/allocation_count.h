// Heap allocations of the benchmark's process, counted by its replaced operator new.
#pragma once

#include <cstdint>

namespace tarnwick::bench {

// Allocations so far on every thread that counts them.
uint64_t Allocations();
// Whether the calling thread's allocations count; every thread's do until it
// says otherwise.
void CountAllocationsOnThisThread(bool count);

}  // namespace tarnwick::bench
