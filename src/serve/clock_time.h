// The time of day at which a steady-clock stamp fell, for the lines and the web page.
#pragma once

#include <cstdint>
#include <string>

namespace tarnwick {

// The time of day at which a steady-clock stamp fell, as "14:05:09"; empty
// for 0 (no stamp yet).
std::string ClockTime(int64_t stampNanoseconds);

}  // namespace tarnwick
