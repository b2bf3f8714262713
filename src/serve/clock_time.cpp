// The time of day of a steady-clock stamp, through the system clock's offset.
#include "serve/clock_time.h"

#include <chrono>
#include <ctime>

namespace tarnwick {

using Clock = std::chrono::steady_clock;

std::string ClockTime(int64_t stampNanoseconds) {
  if (stampNanoseconds == 0) {
    return "";
  }
  const auto age = Clock::now().time_since_epoch() - std::chrono::nanoseconds(stampNanoseconds);
  const std::time_t when = std::chrono::system_clock::to_time_t(
      std::chrono::system_clock::now() -
      std::chrono::duration_cast<std::chrono::system_clock::duration>(age));
  std::tm local{};
  const std::tm* parts = std::localtime(&when);
  if (parts != nullptr) {
    local = *parts;
  }
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

}  // namespace tarnwick
