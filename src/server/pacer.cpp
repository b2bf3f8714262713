#include "server/pacer.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {
namespace {

constexpr int64_t kNanosecondsPerMillisecond = 1000000;
constexpr double kNanosecondsPerSecond = 1e9;
// The slowest automatic rate at all: the slowest pace the settings can hold,
// one block every 1000 ms.
constexpr double kSlowestRate = 1.0;
constexpr int32_t kMostPaceValue = 1000;  // the range of "Delay" and "Frequency"

constexpr double kProbeGrowth = 1.25;
constexpr double kStepOfLossRate = 0.02;
constexpr double kLeastCut = 0.85;
constexpr double kMostCut = 0.5;
// The share of a cut's loss that, lost again after it, shows a loss the rate
// does not cause; and how far above that share a request must lose to count.
constexpr double kLossKeptAfterCut = 0.75;
constexpr double kOwnLossMargin = 2.0;
// How far the rate falls, halving, before a loss that stays is the link's own.
constexpr double kOwnLossFall = 1.0 / 8;
constexpr int kCleanRunToProbe = 16;
// The automatic rate stays at or above this share of the configured one.
constexpr double kLowestShareOfStart = 1.0 / 8;

// Blocks per pause of the bursts: Frequency without its sign, 0 as 1.
int64_t BlocksPerPause(int32_t frequency) {
  const int64_t blocks = frequency < 0 ? -int64_t{frequency} : frequency;
  return blocks == 0 ? 1 : blocks;
}

// The Delay / Frequency pair for a gap of `gapMs` between blocks: for the
// smallest Frequency, the Delay that does not go faster, taken as soon as it
// is within 1 % of the gap (else the closest of all).
Pace PaceForGap(double gapMs) {
  Pace best{kMostPaceValue, 1};
  double bestError = -1;
  for (int32_t frequency = 1; frequency <= kMostPaceValue; ++frequency) {
    const double exact = gapMs * frequency;
    // A hair below a whole number is that number, not the next one up.
    const auto delay = static_cast<int32_t>(
        std::clamp(std::ceil(exact - 1e-9), 1.0, static_cast<double>(kMostPaceValue)));
    const double error = std::fabs(static_cast<double>(delay) / frequency - gapMs) / gapMs;
    if (bestError < 0 || error < bestError) {
      best = {delay, frequency};
      bestError = error;
    }
    if (error <= 0.01) {
      break;
    }
  }
  return best;
}

}  // namespace

double Pacer::ConfiguredRate() const {
  const double ceiling = std::max(settings.ceiling, 1);
  if (settings.delay <= 0) {
    return ceiling;
  }
  return std::min(
      ceiling, static_cast<double>(BlocksPerPause(settings.frequency)) * 1000.0 / settings.delay);
}

double Pacer::LowestRate() const {
  const double highest = std::max(static_cast<double>(settings.ceiling), kSlowestRate);
  return std::clamp(ConfiguredRate() * kLowestShareOfStart, kSlowestRate, highest);
}

void Pacer::SetRate(double blocksPerSecond) {
  const double highest = std::max(static_cast<double>(settings.ceiling), kSlowestRate);
  rate = std::clamp(blocksPerSecond, LowestRate(), highest);
  gap = std::llround(kNanosecondsPerSecond / rate);
  pace = PaceForGap(static_cast<double>(gap) / kNanosecondsPerMillisecond);
}

void Pacer::Configure(const PaceSettings& newSettings) {
  const bool restart =
      newSettings.automatic && (!settings.automatic || newSettings.delay != settings.delay ||
                                newSettings.frequency != settings.frequency || rate == 0);
  settings = newSettings;
  if (restart) {
    lossRate = 0;
    ownLoss = 0;
    cutFor = 0;
    cleanRun = 0;
    requestOpen = false;  // a request sent at another pace is not judged
    SetRate(ConfiguredRate());
  } else if (settings.automatic) {
    SetRate(rate);  // held to a changed ceiling
  }
}

void Pacer::BeginRequest(uint32_t blocks) {
  if (settings.automatic && requestOpen) {
    Judge(static_cast<double>(requestResends) / std::max<uint32_t>(requestBlocks, 1));
  }
  requestOpen = true;
  requestBlocks = blocks;
  requestResends = 0;
}

void Pacer::Judge(double lost) {
  // A cut that left the loss about as it was may not have gone below the
  // rate that loses: a switch's buffer in front of a slower link makes every
  // rate above the link's lose the same share. So the rate halves while the
  // loss stays; only a loss that stays down to an eighth of the rate the
  // cuts began at (or the lowest rate) is not of the rate's making: the cuts
  // are taken back, and that share is the link's own.
  if (cutFor > 0 && lost >= cutFor * kLossKeptAfterCut) {
    if (rate > rateBeforeCut * kOwnLossFall && rate > LowestRate()) {
      lossRate = rate;
      SetRate(rate * kMostCut);
      return;
    }
    ownLoss = std::max(ownLoss, lost);
    cutFor = 0;
    lossRate = lossRateBeforeCut;
    SetRate(rateBeforeCut);
    return;
  }
  cutFor = 0;
  if (lost <= ownLoss * kOwnLossMargin) {
    // A long run without loss probes upwards again, as at the start.
    if (++cleanRun >= kCleanRunToProbe) {
      lossRate = 0;
    }
    SetRate(lossRate == 0 ? rate * kProbeGrowth : rate + lossRate * kStepOfLossRate);
    return;
  }
  cleanRun = 0;
  lossRateBeforeCut = lossRate;
  lossRate = rate;
  rateBeforeCut = rate;
  const double kept = 1.0 - lost;
  // Only a cut to the share that arrived tests the loss: one held to half
  // may leave a loss of the rate's making as it was.
  cutFor = kept >= kMostCut ? lost : 0;
  SetRate(rate * std::clamp(kept, kMostCut, kLeastCut));
}

void Pacer::CountResend() {
  if (requestOpen && requestResends < UINT32_MAX) {
    ++requestResends;
  }
}

int64_t Pacer::PauseAfter(uint32_t blockIndex) const {
  if (settings.automatic) {
    return gap;
  }
  if (settings.delay <= 0) {
    return 0;
  }
  const int64_t blocks = BlocksPerPause(settings.frequency);
  const int64_t period = int64_t{settings.delay} * kNanosecondsPerMillisecond;
  if (settings.even) {
    return period / blocks;
  }
  return blockIndex != 0 && blockIndex % blocks == 0 ? period : 0;
}

int64_t Pacer::CatchUp() const {
  if (settings.automatic || (settings.even && settings.delay > 0)) {
    return 2 * PauseAfter(0);
  }
  return 0;
}

int64_t Pacer::LeastGap() const {
  if (settings.automatic || (settings.even && settings.delay > 0)) {
    return PauseAfter(0) / 2;
  }
  return 0;
}

int64_t Pacer::NextSend(int64_t* deadlineNs, int64_t nowNs) const {
  const int64_t least = LeastGap();
  if (nowNs - *deadlineNs > CatchUp()) {
    *deadlineNs = nowNs + least;
  }
  return std::max(*deadlineNs, nowNs + least);
}

}  // namespace tarnwick
