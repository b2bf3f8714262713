// When the next block of a request may go: bursts, or blocks evenly spaced.
//
// A schedule is a value with no clock: the worker adds up the pauses it
// gives into deadlines counted from the request's start, and asks it, with
// the clock's reading, when the next block may go. Bursts send a number of
// blocks back to back and then pause; evenly spaced blocks pause the same
// short gap after every block. A pause that wakes up late is made up: evenly
// spaced blocks keep their deadlines while the clock is at most two gaps
// behind, going no closer than half a gap meanwhile (blocks back to back would
// overflow a console's small receive ring); further behind, or for bursts,
// the schedule starts again from the clock, so that the time lost is not made
// up by sending faster than the pace.
#pragma once

#include <cstdint>

namespace tarnwick {

class PaceSchedule {
 public:
  // No pauses: every block as soon as it is ready.
  PaceSchedule() = default;
  // A pause of `periodNs` after every `blocks`-th block; the first burst
  // holds blocks 0 to `blocks`.
  static PaceSchedule Bursts(int64_t blocks, int64_t periodNs);
  // A pause of `gapNs` after every block.
  static PaceSchedule Even(int64_t gapNs);

  // Nanoseconds from the last deadline to the next, to be kept after block
  // `blockIndex` of the request has gone; 0 when no pause follows it.
  int64_t PauseAfter(uint32_t blockIndex) const;
  // How far past its deadline a pause may find the clock and still keep to
  // the schedule: two gaps for evenly spaced blocks, nothing for bursts.
  int64_t CatchUp() const;
  // The shortest time between two blocks: half the gap for evenly spaced
  // blocks, 0 for bursts.
  int64_t LeastGap() const;
  // The gap after every block of evenly spaced blocks; 0 for bursts.
  int64_t EvenGap() const { return even ? pause : 0; }
  // When the next block may go, for a block that went at `nowNs` with the
  // next one due at `*deadlineNs` (nanoseconds on any one clock); at or
  // before `nowNs`: at once. Moves the deadline to the new start when the
  // clock is more than CatchUp() behind it.
  int64_t NextSend(int64_t* deadlineNs, int64_t nowNs) const;

 private:
  int64_t pause = 0;  // ns
  int64_t blocksPerPause = 1;
  bool even = false;
};

}  // namespace tarnwick
