// The rate of automatic pacing, moved by the console's resend requests.
#include "server/rate_controller.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {
namespace {

constexpr double kNanosecondsPerSecond = 1e9;
// The slowest rate at all: the slowest pace the settings can hold, one block
// every 1000 ms.
constexpr double kSlowestRate = 1.0;
// The lowest rate as a share of the configured one.
constexpr double kLowestShareOfConfigured = 1.0 / 8;

constexpr double kProbeGrowth = 1.25;
constexpr double kStepOfLossyRate = 0.02;
constexpr double kLeastCut = 0.85;
constexpr double kMostCut = 0.5;
// The share of a cut's loss that, lost again after it, shows that the cut
// did not help.
constexpr double kLossKeptAfterCut = 0.75;
// How far the rate falls, halving, before a loss that stays is the link's own.
constexpr double kLinkLossFall = 1.0 / 8;
// How far above the link's own share a request must lose to count as a loss.
constexpr double kLinkLossMargin = 2.0;
constexpr int kCleanRunToProbe = 16;

}  // namespace

void RateController::Start(double configured, double ceiling) {
  phase = Phase::Probing;
  linkLoss = 0;
  cleanRun = 0;
  SetLimits(configured, ceiling);
  SetRate(configured);
}

void RateController::SetLimits(double configured, double ceiling) {
  highest = std::max(ceiling, kSlowestRate);
  lowest = std::clamp(configured * kLowestShareOfConfigured, kSlowestRate, highest);
  SetRate(rate);
}

void RateController::SetRate(double blocksPerSecond) {
  rate = std::clamp(blocksPerSecond, lowest, highest);
  gap = std::llround(kNanosecondsPerSecond / rate);
}

void RateController::Judge(double lost) {
  if (phase == Phase::TestingCut || phase == Phase::Halving) {
    if (lost >= cut.lost * kLossKeptAfterCut) {
      cut.least = std::min(cut.least, lost);
      if (rate > cut.rateBefore * kLinkLossFall && rate > lowest) {
        phase = Phase::Halving;
        lossyRate = rate;
        SetRate(rate * kMostCut);
        return;
      }
      // The loss stayed all the way down: not of the rate's making. The
      // least share lost on the way is the link's, not a burst on top of it.
      linkLoss = std::max(linkLoss, cut.least);
      phase = cut.phaseBefore;
      lossyRate = cut.lossyRateBefore;
      SetRate(cut.rateBefore);
      return;
    }
    phase = Phase::Approaching;  // the cut helped
  }
  if (lost <= linkLoss * kLinkLossMargin) {
    Rise();
  } else {
    CutFor(lost);
  }
}

void RateController::Rise() {
  if (++cleanRun >= kCleanRunToProbe) {
    phase = Phase::Probing;
  }
  SetRate(phase == Phase::Probing ? rate * kProbeGrowth : rate + lossyRate * kStepOfLossyRate);
}

void RateController::CutFor(double lost) {
  cleanRun = 0;
  cut = {lost, lost, rate, lossyRate, phase};
  lossyRate = rate;
  const double kept = 1.0 - lost;
  // Only a cut to the share that arrived tests the loss: one held to half
  // may leave a loss of the rate's making as it was. So a link's own share
  // stays under half, and a request that loses every block always counts.
  phase = kept > kMostCut ? Phase::TestingCut : Phase::Approaching;
  SetRate(rate * std::clamp(kept, kMostCut, kLeastCut));
}

}  // namespace tarnwick
