// What the benchmarks read of the system: threads, wake-ups, processor time, memory, a port.
#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace tarnwick::bench {

// The ids of this process's threads (Linux tasks).
std::set<int> Tasks();
// Context switches of a thread: each is a wake-up after a wait or a
// preemption.
uint64_t ContextSwitches(int task);
// Context switches of every thread of the process `pid`.
uint64_t ProcessContextSwitches(int pid);
// Processor time of a thread in seconds (user and system).
double ProcessorSeconds(int task);
// A figure of /proc/PID/status ("VmRSS", "VmHWM") in KiB, for `pid` or
// "self"; -1 when it cannot be read.
long long StatusKiB(const std::string& pid, const char* field);
// A UDP port on 127.0.0.1 that was free a moment ago; 0 when none was had.
int FreePort();
// The same for a TCP port.
int FreeTcpPort();
// Milliseconds until the child `pid` has ended (reaped), or -1 after
// `limitMs`, when it is killed.
long long EndsWithin(int pid, int limitMs);

}  // namespace tarnwick::bench
