// An automatic pace as a user would keep it: "Delay" and "Frequency" with
// "Even Pacing".
#include "control/even_pace.h"

#include <algorithm>
#include <cmath>

#include "settings/setting_table.h"

namespace tarnwick {

EvenPace EvenPaceForGap(int64_t gapNanoseconds) {
  const int32_t mostDelay = SettingRangeOf(Setting::Delay)->highest;
  const int32_t mostFrequency = SettingRangeOf(Setting::Frequency)->highest;
  const double gapMs = static_cast<double>(gapNanoseconds) / 1e6;
  EvenPace best{mostDelay, 1};
  double bestError = -1;
  for (int32_t frequency = 1; frequency <= mostFrequency; ++frequency) {
    const double exact = gapMs * frequency;
    // A hair below a whole number is that number, not the next one up.
    const auto delay = static_cast<int32_t>(
        std::clamp(std::ceil(exact - 1e-9), 1.0, static_cast<double>(mostDelay)));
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

}  // namespace tarnwick
