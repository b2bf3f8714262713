// The pacer: the pacing settings turned into a schedule and an automatic rate.
#include "server/pacer.h"

#include <algorithm>

namespace tarnwick {
namespace {

constexpr int64_t kNanosecondsPerMillisecond = 1000000;

// Blocks per pause of the bursts: Frequency without its sign, 0 as 1.
int64_t BlocksPerPause(int32_t frequency) {
  const int64_t blocks = frequency < 0 ? -int64_t{frequency} : frequency;
  return blocks == 0 ? 1 : blocks;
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

PaceSchedule Pacer::ScheduleNow() const {
  if (settings.automatic) {
    return PaceSchedule::Even(automatic.Gap());
  }
  if (settings.delay <= 0) {
    return {};
  }
  const int64_t blocks = BlocksPerPause(settings.frequency);
  const int64_t period = int64_t{settings.delay} * kNanosecondsPerMillisecond;
  return settings.even ? PaceSchedule::Even(period / blocks) : PaceSchedule::Bursts(blocks, period);
}

void Pacer::Configure(const PaceSettings& newSettings) {
  const bool restart =
      newSettings.automatic && (!settings.automatic || newSettings.delay != settings.delay ||
                                newSettings.frequency != settings.frequency);
  settings = newSettings;
  if (restart) {
    requestOpen = false;  // a request sent at another pace is not judged
    automatic.Start(ConfiguredRate(), settings.ceiling);
  } else if (settings.automatic) {
    automatic.SetLimits(ConfiguredRate(), settings.ceiling);  // held to a changed ceiling
  }
  schedule = ScheduleNow();
}

void Pacer::BeginRequest(uint32_t blocks) {
  if (settings.automatic && requestOpen) {
    automatic.Judge(static_cast<double>(requestResends) / std::max<uint32_t>(requestBlocks, 1));
    schedule = ScheduleNow();
  }
  requestOpen = true;
  requestBlocks = blocks;
  requestResends = 0;
}

void Pacer::CountResend() {
  if (requestOpen && requestResends < UINT32_MAX) {
    ++requestResends;
  }
}

}  // namespace tarnwick
