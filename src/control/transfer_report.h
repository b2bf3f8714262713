#pragma once

#include <cstdint>
#include <string>

#include "server/server_statistics.h"

namespace tarnwick {

// Disc bytes served per second between two snapshots taken `seconds` apart,
// in MB/s; 0 when no time has passed.
double TransferRate(const ServerStatistics& current, const ServerStatistics& before,
                    double seconds);

// The live line: what has been served, the rate since `before` (taken
// `seconds` earlier), the requests and resends, and how long ago the last
// request came (`now` on the same clock as the statistics).
std::string FormatProgress(const ServerStatistics& current, const ServerStatistics& before,
                           double seconds, int64_t nowNanoseconds);

// The short form for a window title: served MiB, `rate` in MB/s, resends.
std::string FormatTitleStatistics(const ServerStatistics& current, double rate);

// The line printed at every stop, for a session of `seconds`.
std::string FormatSummary(const ServerStatistics& session, double seconds);

}  // namespace tarnwick
