// An automatic pace as a user would keep it: "Delay" and "Frequency" with
// "Even Pacing".
#pragma once

#include <cstdint>

namespace tarnwick {

struct EvenPace {
  int32_t delay = 0;      // ms per `frequency` blocks
  int32_t frequency = 0;  // blocks
};

// The pair for `gapNanoseconds` between two blocks: the smallest Frequency
// whose Delay, rounded so as not to go faster, is within 1 % of the gap
// (else the closest pair of all), within the settings' ranges.
EvenPace EvenPaceForGap(int64_t gapNanoseconds);

}  // namespace tarnwick
