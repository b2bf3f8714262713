// The serving figures as text for the window and the command line: rate, live line, summary.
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
// `seconds` earlier), the requests and resends, and the time of day of the
// last request (`lastRequestAt`, such as "14:05:09"; empty before the first).
// It changes only when a figure does, so an idle server need not redraw it.
// With automatic pacing on, this text, the title's and the summary tell the
// pace it is at after the resends, as "pace 17/50 even": "Delay" 17 and
// "Frequency" 50 with "Even Pacing" on keep it.
std::string FormatProgress(const ServerStatistics& current, const ServerStatistics& before,
                           double seconds, const std::string& lastRequestAt);

// The short form for a window title: served MiB, `rate` in MB/s, resends.
std::string FormatTitleStatistics(const ServerStatistics& current, double rate);

// The line printed at every stop, for a session of `seconds`: its average
// rate is over the part of them spent serving (servingNanoseconds).
std::string FormatSummary(const ServerStatistics& session, double seconds);

}  // namespace tarnwick
