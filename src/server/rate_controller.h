// The rate of automatic pacing, moved by the console's resend requests.
//
// A resend request is the only sign of a lost block the server gets, so each
// read request is judged by the share of its blocks asked for again. A
// request without loss raises the rate: by a quarter while no request has
// lost yet (Probing), then by a fiftieth of the rate that last lost
// (Approaching), so that a rate that lost is approached again slowly. A
// request with loss lowers it to the share of its blocks that arrived, by at
// least 15 % and at most half, so that a rate far above the console's drain
// is left in one step.
//
// A loss that the rate does not cause (a link that drops a share of what it
// carries at any speed) would cut the rate down to nothing. So a cut to the
// share that arrived (less than half lost) is judged by the next request
// (TestingCut): when that one loses at least three quarters of the same
// share, the cut did not help, and the rate halves, request by request, while
// the loss stays (Halving), since a switch's buffer in front of a slower link
// loses about the same share at every rate above the link's and the first cut
// may not have gone below it. When the loss still stays at an eighth of the
// rate before the cuts (or at the lowest rate), the cuts are taken back and
// the least share lost on the way is the link's own: from then on only a
// request losing more than twice it counts as a loss. The rate stays between
// an eighth of the configured one and the ceiling, and sixteen requests in a
// row without loss go back to Probing, so that the rate recovers from a
// console that was away for a while.
#pragma once

#include <cstdint>

namespace tarnwick {

class RateController {
 public:
  enum class Phase {
    Probing,      // no loss yet, or sixteen clean requests since: up by a quarter
    Approaching,  // up by a fiftieth of the rate that last lost
    TestingCut,   // the last request cut the rate; the next tells whether it helped
    Halving,      // the cut left the loss as it was: halving while it stays
  };

  // Starts again at `configured` blocks per second, which also sets the
  // lowest rate, with nothing learned; never above `ceiling`.
  void Start(double configured, double ceiling);
  // New bounds for the rate, keeping what was learned.
  void SetLimits(double configured, double ceiling);
  // Moves the rate for a request that lost the share `lost` (0 to 1) of
  // its blocks.
  void Judge(double lost);

  // Blocks (KiB) per second.
  double Rate() const { return rate; }
  // Nanoseconds between two blocks at Rate().
  int64_t Gap() const { return gap; }
  Phase CurrentPhase() const { return phase; }
  // The share of blocks the link loses whatever the rate; 0 until learned.
  double LinkLoss() const { return linkLoss; }

 private:
  // What a cut is judged against: the share it was for (and the least share
  // lost since), and the rate and phase before it, which a cut that did not
  // help goes back to.
  struct Cut {
    double lost = 0;
    double least = 0;
    double rateBefore = 0;
    double lossyRateBefore = 0;
    Phase phaseBefore = Phase::Probing;
  };

  void SetRate(double blocksPerSecond);
  void Rise();
  void CutFor(double lost);

  Phase phase = Phase::Probing;
  double rate = 0;
  int64_t gap = 0;
  double lowest = 1;
  double highest = 1;
  // The rate the last lossy request was sent at, which Approaching steps by.
  double lossyRate = 0;
  Cut cut;
  double linkLoss = 0;
  int cleanRun = 0;  // requests judged clean since the last cut
};

}  // namespace tarnwick
