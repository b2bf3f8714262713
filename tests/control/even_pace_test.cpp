// The automatic pace as the transfer report shows it: "Delay"/"Frequency"
// with "Even Pacing".
#include <gtest/gtest.h>

#include <string>

#include "control/even_pace.h"
#include "control/transfer_report.h"

namespace tarnwick {
namespace {

constexpr int64_t kMs = 1000000;  // ns

// The pair a user may keep: not faster than the gap and within 1 % of it,
// with the smallest Frequency.
TEST(EvenPace, TheGapReadsAsDelayAndFrequency) {
  struct Case {
    const char* what;
    int64_t gap;
    EvenPace pace;
  };
  const Case cases[] = {
      {"1.25 ms", 1250000, {5, 4}},
      {"1 ms", kMs, {1, 1}},
      {"0.34 ms: 12/35 is 0.8 % slower", 340000, {12, 35}},
      {"0.244 ms: 1/4 is 2.4 % off, the search goes on", 244141, {11, 45}},
      {"the slowest", 1000 * kMs, {1000, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const EvenPace pace = EvenPaceForGap(c.gap);
    const double gapMs = static_cast<double>(c.gap) / kMs;
    const double paceMs = static_cast<double>(pace.delay) / pace.frequency;
    EXPECT_GE(paceMs, gapMs - 1e-9);
    EXPECT_LE(paceMs, gapMs * 1.01);
    EXPECT_EQ(pace.delay, c.pace.delay);
    EXPECT_EQ(pace.frequency, c.pace.frequency);
  }
}

// Each line of the report ends with the pace while automatic pacing is on,
// and says nothing of it while it is off.
TEST(EvenPace, TheReportShowsTheAutomaticPace) {
  ServerStatistics now;
  now.payloadBytes = 3 * 1024 * 1024;
  now.readRequests = 48;
  now.resendRequests = 2;
  now.paceGapNanoseconds = 1250000;
  now.servingNanoseconds = 4'000'000'000;
  const ServerStatistics before;
  for (const bool automatic : {true, false}) {
    SCOPED_TRACE(automatic);
    now.autoPacing = automatic;
    const std::string pace = automatic ? ", pace 5/4 even" : "";
    EXPECT_EQ(
        FormatProgress(now, before, 2.0, "14:05:09"),
        "served 3.0 MiB, 1.57 MB/s, 48 requests, 2 resends" + pace + ", last request at 14:05:09");
    EXPECT_EQ(FormatTitleStatistics(now, 1.5), "3.0 MiB served, 1.50 MB/s, 2 resends" + pace);
    EXPECT_EQ(FormatSummary(now, 4.0),
              "Served 3.0 MiB in 48 requests and 2 resends over 4.0 s, 4.0 s of it serving (0.79 "
              "MB/s average)" +
                  pace);
  }
}

}  // namespace
}  // namespace tarnwick
