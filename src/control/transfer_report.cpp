// The serving figures as text: the rate, the live line, the title's figures and the summary.
#include "control/transfer_report.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "control/even_pace.h"
#include "control/formatted_text.h"

namespace tarnwick {
namespace {

constexpr double kMiB = 1024.0 * 1024.0;

// The automatic pace as a user would keep it ("Delay"/"Frequency" with "Even
// Pacing"), after a comma; nothing while automatic pacing is off.
std::string PaceText(const ServerStatistics& statistics) {
  if (!statistics.autoPacing) {
    return "";
  }
  const EvenPace pace = EvenPaceForGap(statistics.paceGapNanoseconds);
  return FormattedText(", pace %d/%d even", pace.delay, pace.frequency);
}

}  // namespace

double TransferRate(const ServerStatistics& current, const ServerStatistics& before,
                    double seconds) {
  // A counter lower than before counts as no new bytes; the unsigned difference would wrap to a
  // huge number.
  const uint64_t recent =
      current.payloadBytes >= before.payloadBytes ? current.payloadBytes - before.payloadBytes : 0;
  // For 5,000,000 new bytes in 2 seconds this gives 2.5; no elapsed time gives 0 instead of a
  // division by zero.
  return seconds > 0 ? static_cast<double>(recent) / seconds / 1e6 : 0.0;
}

std::string FormatProgress(const ServerStatistics& current, const ServerStatistics& before,
                           double seconds, const std::string& lastRequestAt) {
  const double rate = TransferRate(current, before, seconds);
  const std::string last =
      lastRequestAt.empty() ? "no request yet" : "last request at " + lastRequestAt;
  return FormattedText("served %.1f MiB, %.2f MB/s, %" PRIu64 " requests, %" PRIu64
                       " resends%s, %s",
                       static_cast<double>(current.payloadBytes) / kMiB, rate, current.readRequests,
                       current.resendRequests, PaceText(current).c_str(), last.c_str());
}

std::string FormatTitleStatistics(const ServerStatistics& current, double rate) {
  return FormattedText("%.1f MiB served, %.2f MB/s, %" PRIu64 " resends%s",
                       static_cast<double>(current.payloadBytes) / kMiB, rate,
                       current.resendRequests, PaceText(current).c_str());
}

std::string FormatSummary(const ServerStatistics& session, double seconds) {
  // The average is over the time spent serving: the wait for the console
  // before its first request, its idle pauses and the time after its last
  // reply would otherwise count as slow serving.
  const double serving = static_cast<double>(session.servingNanoseconds) / 1e9;
  const double rate = serving > 0 ? static_cast<double>(session.payloadBytes) / serving / 1e6 : 0;
  return FormattedText("Served %.1f MiB in %" PRIu64 " requests and %" PRIu64
                       " resends over %.1f s, %.1f s of it serving (%.2f MB/s average)%s",
                       static_cast<double>(session.payloadBytes) / kMiB, session.readRequests,
                       session.resendRequests, seconds, serving, rate, PaceText(session).c_str());
}

}  // namespace tarnwick
