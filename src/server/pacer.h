#pragma once

#include <cstdint>

namespace tarnwick {

// The pacing settings as the worker last read them.
struct PaceSettings {
  int32_t delay = 0;       // "Delay": ms per Frequency blocks; 0 sends without pauses
  int32_t frequency = 0;   // "Frequency": blocks per Delay ms (0 as 1, a sign ignored)
  bool even = false;       // "Even Pacing": one block every Delay / Frequency ms
  bool automatic = false;  // "Auto Pace": the rate follows the console's resends
  int32_t ceiling = 4096;  // "Auto Pace Ceiling": KiB/s, the highest automatic rate
};

// A pace as a user would set it: Frequency blocks every Delay ms.
struct Pace {
  int32_t delay = 0;
  int32_t frequency = 0;
};

// When a request's Data datagrams go out. It knows no clock: the worker asks
// it, block by block, how long after the last deadline the next one falls,
// and tells it of every read request and resend request.
//
// Bursts, the default: a pause of Delay ms after every Frequency-th block
// (the first burst holds blocks 0 to Frequency). Even pacing: a pause of
// Delay / Frequency ms after every block, the same average rate.
//
// Automatic pacing spaces the blocks evenly too, at a rate of its own that
// starts at the configured one (at the ceiling with Delay 0). A request is
// judged when the next one comes, by the resend requests in between: one
// without resends raises the rate, by a quarter while no resend has come
// yet, then by a fiftieth of the rate that last lost blocks; one with
// resends lowers it to the share of its blocks that arrived (1 - resends /
// blocks), by at least 15 % and at most half. The rate that lost is thus
// approached again slowly, and a rate far above the console's drain is left
// in one step.
//
// A loss that the rate does not cause (a link that drops a share of what
// it carries at any speed) would cut the rate down to nothing. So when the
// request after a cut loses at least three quarters of the share the cut was
// for, the rate halves, request by request, while that goes on; when it
// still does at an eighth of the rate before the cuts (or at the lowest
// rate), the cuts are taken back and that share counts as the link's own:
// from then on only a request losing more than twice it lowers the rate. (A
// switch's buffer in front of a slower link loses about the same share at
// every rate above the link's: the halving goes below it.) The
// rate never falls below an eighth of the configured one, and sixteen
// requests in a row without loss raise it by quarters again, so that it
// recovers from a console that was away for a while.
class Pacer {
 public:
  static constexpr int32_t kDefaultCeiling = 4096;

  // Takes new settings; they apply from the next block on. A changed Delay or
  // Frequency, or automatic pacing switched on, starts the automatic rate
  // again from the configured pace.
  void Configure(const PaceSettings& settings);
  // A read request of `blocks` Data datagrams begins: the previous one is
  // judged.
  void BeginRequest(uint32_t blocks);
  // A resend request came, for the request in progress or the last one.
  void CountResend();

  // Nanoseconds from the last deadline to the next, to be kept after block
  // `blockIndex` of the request has gone; 0 when no pause follows it.
  int64_t PauseAfter(uint32_t blockIndex) const;
  // How far past its deadline a pause may find the clock and still keep to
  // the schedule, the time being made up later; further behind, the
  // schedule starts again from the clock. Bursts make nothing up; evenly
  // spaced blocks make up two gaps at most.
  int64_t CatchUp() const;
  // The shortest time between two evenly spaced blocks: half the gap, so
  // that a late wake-up is made up over the next blocks instead of by blocks
  // back to back, which a console's small receive ring would lose. 0 for
  // bursts.
  int64_t LeastGap() const;
  // When the next block may go, for a block that went at `nowNs` with the
  // next one due at `*deadlineNs` (nanoseconds on any one clock); at or
  // before `nowNs`: at once. Moves the deadline to the new start when the
  // clock is more than CatchUp() behind it.
  int64_t NextSend(int64_t* deadlineNs, int64_t nowNs) const;

  bool Automatic() const { return settings.automatic; }
  // Blocks (KiB) per second of automatic pacing.
  double Rate() const { return rate; }
  // The automatic rate as Delay / Frequency with even pacing: the smallest
  // Frequency whose pace is within 1 % of the gap and not faster.
  Pace CurrentPace() const { return pace; }

 private:
  // The configured pace in blocks per second; the ceiling for Delay 0.
  double ConfiguredRate() const;
  // The lowest automatic rate: an eighth of the configured one.
  double LowestRate() const;
  void SetRate(double blocksPerSecond);
  // Moves the rate for a request that lost the share `lost` of its blocks.
  void Judge(double lost);

  PaceSettings settings;
  double rate = 0;
  int64_t gap = 0;  // ns between two blocks at `rate`
  Pace pace;
  // The rate the last lossy request was sent at; 0 before the first loss,
  // while the rate still rises by a quarter.
  double lossRate = 0;
  // The share of blocks lost that the last request's cut was for (0: the
  // last request made no cut), and the rate before it.
  double cutFor = 0;
  double rateBeforeCut = 0;
  double lossRateBeforeCut = 0;
  // The share of blocks the link loses whatever the rate.
  double ownLoss = 0;
  int cleanRun = 0;  // requests judged in a row without a cut
  bool requestOpen = false;
  uint32_t requestBlocks = 0;
  uint32_t requestResends = 0;
};

}  // namespace tarnwick
