// When the next block of a request may go: bursts, or blocks evenly spaced.
#include "server/pace_schedule.h"

#include <algorithm>

namespace tarnwick {

PaceSchedule PaceSchedule::Bursts(int64_t blocks, int64_t periodNs) {
  PaceSchedule schedule;
  schedule.pause = periodNs;
  // At least 1, since PauseAfter divides by it.
  schedule.blocksPerPause = std::max<int64_t>(blocks, 1);
  return schedule;
}

PaceSchedule PaceSchedule::Even(int64_t gapNs) {
  PaceSchedule schedule;
  schedule.pause = gapNs;
  schedule.even = true;
  return schedule;
}

int64_t PaceSchedule::PauseAfter(uint32_t blockIndex) const {
  if (even) {
    return pause;
  }
  // With 4 blocks per pause, indexes 4 and 8 pause; 0 is excluded.
  return blockIndex != 0 && blockIndex % blocksPerPause == 0 ? pause : 0;
}

int64_t PaceSchedule::CatchUp() const {
  return even ? 2 * pause : 0;
}

int64_t PaceSchedule::LeastGap() const {
  return even ? pause / 2 : 0;
}

int64_t PaceSchedule::NextSend(int64_t* deadlineNs, int64_t nowNs) const {
  const int64_t least = LeastGap();
  // Even gap 100, deadline 1000: at 1150 the deadline stays and 1200 is returned; at 1250 the lag
  // exceeds 200, so the deadline restarts at 1300 and the backlog is dropped.
  if (nowNs - *deadlineNs > CatchUp()) {
    *deadlineNs = nowNs + least;
  }
  return std::max(*deadlineNs, nowNs + least);
}

}  // namespace tarnwick
