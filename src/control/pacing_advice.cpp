// The watch on the bursts' lost blocks, and the line that suggests automatic pacing.
#include "control/pacing_advice.h"

#include <cstdio>

namespace tarnwick {

// Clearing wasBursts makes the first Check open a new span, so the minute is counted from there.
void BurstLossWatch::Start(const ServerStatistics& statistics, TimePoint at) {
  spanStart = statistics;
  spanSince = at;
  wasBursts = false;
  suggested = false;
  resends = 0;
  blocks = 0;
}

bool BurstLossWatch::Check(const ServerStatistics& statistics, bool bursts, TimePoint at) {
  if (suggested) {
    return false;
  }
  // A minute counts only while it was paced in bursts throughout.
  if (!bursts || !wasBursts) {
    // Runs on the first check in bursts and on every check outside them, moving the span's start
    // to now.
    wasBursts = bursts;
    spanStart = statistics;
    spanSince = at;
    return false;
  }
  if (at - spanSince < kSpan) {
    return false;
  }
  // The statistics are running totals, so the span's share is the difference from its start.
  const uint64_t spanResends = statistics.resendRequests - spanStart.resendRequests;
  const uint64_t spanBlocks = statistics.dataDatagrams - spanStart.dataDatagrams;
  // Restarted before the verdict, so a minute that passes is not counted again in the next.
  spanStart = statistics;
  spanSince = at;
  // With 1000 blocks, 50 resends are still accepted and 51 bring the advice.
  if (spanBlocks < kFewestBlocks ||
      static_cast<double>(spanResends) <= kLossShare * static_cast<double>(spanBlocks)) {
    return false;
  }
  suggested = true;
  resends = spanResends;
  blocks = spanBlocks;
  return true;
}

std::string BurstLossAdvice(const BurstLossWatch& watch) {
  // Without blocks the share is 0, which avoids dividing by zero.
  const double percent = watch.Blocks() == 0 ? 0.0
                                             : 100.0 * static_cast<double>(watch.Resends()) /
                                                   static_cast<double>(watch.Blocks());
  char line[256];
  std::snprintf(line, sizeof line,
                "The bursts lost %.0f %% of their blocks in the last minute (%llu resends for "
                "%llu blocks): choose Pacing \"Automatic\" to read faster",
                percent, static_cast<unsigned long long>(watch.Resends()),
                static_cast<unsigned long long>(watch.Blocks()));
  return line;
}

}  // namespace tarnwick
