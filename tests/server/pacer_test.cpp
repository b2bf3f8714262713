// The pacer's schedule for each pacing setting, and two worked examples of
// automatic pacing moving its rate on the console's resends (the rate's
// properties are in rate_controller_test.cpp).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "server/pacer.h"

namespace tarnwick {
namespace {

constexpr int64_t kMs = 1000000;    // ns
constexpr int32_t kCeiling = 4096;  // KiB/s

PaceSettings Bursts(int32_t delay, int32_t frequency) {
  PaceSettings settings;
  settings.delay = delay;
  settings.frequency = frequency;
  return settings;
}

PaceSettings Even(int32_t delay, int32_t frequency) {
  PaceSettings settings = Bursts(delay, frequency);
  settings.even = true;
  return settings;
}

PaceSettings Automatic(int32_t delay, int32_t frequency, int32_t ceiling = kCeiling) {
  PaceSettings settings = Bursts(delay, frequency);
  settings.automatic = true;
  settings.ceiling = ceiling;
  return settings;
}

std::vector<int64_t> PausesOfFirstBlocks(const Pacer& pacer, uint32_t blocks) {
  std::vector<int64_t> pauses;
  for (uint32_t block = 0; block < blocks; ++block) {
    pauses.push_back(pacer.PauseAfter(block));
  }
  return pauses;
}

TEST(Pacer, PausesFollowTheSettings) {
  struct Case {
    const char* what;
    PaceSettings settings;
    std::vector<int64_t> pauses;  // after blocks 0, 1, 2, ...
    int64_t catchUp;
  };
  const Case cases[] = {
      {"no delay: no pause", Bursts(0, 16), {0, 0, 0, 0}, 0},
      {"bursts of 2: the first holds blocks 0 to 2",
       Bursts(20, 2),
       {0, 0, 20 * kMs, 0, 20 * kMs, 0},
       0},
      {"frequency 0 pauses after every block but the first",
       Bursts(5, 0),
       {0, 5 * kMs, 5 * kMs},
       0},
      {"a negative frequency counts as its size", Bursts(5, -2), {0, 0, 5 * kMs, 0, 5 * kMs}, 0},
      {"even: Delay / Frequency after every block",
       Even(5, 4),
       {1250000, 1250000, 1250000},
       2500000},
      {"even, a gap of a third of a ms", Even(1, 3), {333333, 333333, 333333}, 666666},
      {"even, frequency 0 as 1", Even(2, 0), {2 * kMs, 2 * kMs}, 4 * kMs},
      {"even without a delay: no pause", Even(0, 4), {0, 0, 0}, 0},
      {"automatic: evenly at the configured rate", Automatic(20, 16), {1250000, 1250000}, 2500000},
      {"automatic without a delay: at the ceiling", Automatic(0, 16, 1000), {kMs, kMs}, 2 * kMs},
      {"automatic, held to the ceiling", Automatic(1, 16, 2000), {500000, 500000}, kMs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pacer pacer;
    pacer.Configure(c.settings);
    EXPECT_EQ(PausesOfFirstBlocks(pacer, static_cast<uint32_t>(c.pauses.size())), c.pauses);
    EXPECT_EQ(pacer.Schedule().CatchUp(), c.catchUp);
    // Resends keep the gap of evenly spaced blocks; bursts answer them at once.
    EXPECT_EQ(pacer.ResendGap(), c.settings.even || c.settings.automatic ? c.pauses.front() : 0);
  }
}

// When the next block goes, from the block that just went (now) and the
// schedule's deadline for the next one.
TEST(Pacer, NextSendKeepsTheScheduleWithoutBlocksBackToBack) {
  constexpr int64_t kGap = 1250000;  // even 20/16
  constexpr int64_t kLeast = kGap / 2;
  struct Case {
    const char* what;
    PaceSettings settings;
    int64_t deadline;
    int64_t now;
    int64_t next;
    int64_t deadlineAfter;
  };
  const Case cases[] = {
      {"bursts on time: the deadline", Bursts(20, 16), 20 * kMs, 3 * kMs, 20 * kMs, 20 * kMs},
      {"bursts at the deadline: at once", Bursts(20, 16), 20 * kMs, 20 * kMs, 20 * kMs, 20 * kMs},
      {"bursts late: at once, the schedule from now", Bursts(20, 16), 20 * kMs, 21 * kMs, 21 * kMs,
       21 * kMs},
      {"even on time: the deadline", Even(20, 16), 2 * kGap, kGap + 50000, 2 * kGap, 2 * kGap},
      {"even, a late block: the least gap, the deadline kept to make up", Even(20, 16), 2 * kGap,
       kGap + 800000, kGap + 800000 + kLeast, 2 * kGap},
      {"even, due already: not back to back", Even(20, 16), 2 * kGap, 2 * kGap + kGap,
       3 * kGap + kLeast, 2 * kGap},
      {"even, further behind than two gaps: the schedule from now", Even(20, 16), 2 * kGap,
       5 * kGap, 5 * kGap + kLeast, 5 * kGap + kLeast},
      {"automatic keeps its own gap", Automatic(1, 1), 2 * kMs, 2 * kMs, 2 * kMs + kMs / 2,
       2 * kMs},
      {"even without a delay: as bursts", Even(0, 4), 0, 10, 10, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pacer pacer;
    pacer.Configure(c.settings);
    int64_t deadline = c.deadline;
    EXPECT_EQ(pacer.NextSend(&deadline, c.now), c.next);
    EXPECT_EQ(deadline, c.deadlineAfter);
  }
}

// A run of late wake-ups is made up over the blocks that follow, never with
// two blocks closer than the least gap: the average rate holds.
TEST(Pacer, EvenPacingMakesUpLateWakeUpsAtTheLeastGap) {
  Pacer pacer;
  pacer.Configure(Even(20, 16));
  const int64_t gap = pacer.PauseAfter(0);
  int64_t deadline = 0;
  int64_t sent = 0;
  int64_t shortest = INT64_MAX;
  constexpr int kBlocks = 800;
  for (int block = 1; block <= kBlocks; ++block) {
    deadline += pacer.PauseAfter(static_cast<uint32_t>(block));
    const int64_t next = pacer.NextSend(&deadline, sent);
    // Every wake-up comes 100 us late; one in a hundred 2 ms late.
    const int64_t woke = next + (block % 100 == 50 ? 2 * kMs : 100000);
    shortest = std::min(shortest, woke - sent);
    sent = woke;
  }
  EXPECT_GE(shortest, pacer.Schedule().LeastGap());
  // Within a gap and the last wake-up's lateness of the schedule.
  EXPECT_LE(sent, int64_t{kBlocks} * gap + gap + 100000);
}

// Over a whole request even pacing keeps the bursts' rate: Frequency blocks
// per Delay ms, less a nanosecond per block at most.
TEST(Pacer, EvenPacingKeepsTheBurstsAverageRate) {
  const PaceSettings pairs[] = {Bursts(20, 16), Bursts(5, 4), Bursts(1, 1), Bursts(7, 3),
                                Bursts(1000, 1000)};
  for (const PaceSettings& pair : pairs) {
    SCOPED_TRACE(std::to_string(pair.delay) + "/" + std::to_string(pair.frequency));
    Pacer bursts;
    bursts.Configure(pair);
    Pacer even;
    PaceSettings evenPair = pair;
    evenPair.even = true;
    even.Configure(evenPair);
    // Whole bursts' worth of blocks.
    const uint32_t blocks = static_cast<uint32_t>(pair.frequency) * 200;
    int64_t burstTime = 0;
    int64_t evenTime = 0;
    for (uint32_t block = 1; block <= blocks; ++block) {
      burstTime += bursts.PauseAfter(block);
      evenTime += even.PauseAfter(block);
    }
    EXPECT_EQ(burstTime, 200 * pair.delay * kMs);
    EXPECT_LE(evenTime, burstTime);
    EXPECT_GE(evenTime, burstTime - int64_t{blocks});
  }
}

// One step of a run of requests: a request of `blocks` Data datagrams
// begins (which judges the one before), `resends` resend requests follow,
// or the settings change; then the rate the pacer is at.
struct Step {
  const char* what;
  uint32_t blocks;
  uint32_t resends;
  double rate;
  bool reconfigure = false;
  PaceSettings settings = {};
};

void RunSteps(Pacer& pacer, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.reconfigure) {
      pacer.Configure(step.settings);
    } else {
      pacer.BeginRequest(step.blocks);
    }
    for (uint32_t i = 0; i < step.resends; ++i) {
      pacer.CountResend();
    }
    EXPECT_DOUBLE_EQ(pacer.Controller().Rate(), step.rate);
    // The blocks from here on go evenly at that rate.
    EXPECT_EQ(pacer.PauseAfter(0), std::llround(1e9 / step.rate));
  }
}

// A worked example: the rate rises by a quarter until the first resend, by a
// fiftieth of the rate that lost after it, and falls to the share that
// arrived, by 15 % to half.
TEST(Pacer, AutomaticPacingRisesWithoutResendsAndFallsWithThem) {
  Pacer pacer;
  pacer.Configure(Automatic(20, 16));  // 800 blocks/s
  RunSteps(pacer, {
                      {"a first request: nothing to judge yet", 1024, 0, 800},
                      {"clean: up by a quarter", 1024, 0, 1000},
                      {"clean again", 1024, 0, 1250},
                      {"clean, then 10 resends", 1024, 10, 1562.5},
                      // 99 % arrived, but a cut is at least 15 %; the rate
                      // that lost is remembered.
                      {"lossy: down by 15 %", 1024, 0, 1328.125},
                      {"clean: up by 2 % of the lossy rate", 1024, 0, 1359.375},
                      {"clean", 1000, 600, 1390.625},
                      // 40 % arrived: cut by half at most.
                      {"most lost: halved", 100, 30, 695.3125},
                      // 70 %: down to the share that arrived, and a new lossy rate.
                      {"30 % lost", 100, 0, 486.71875},
                      {"clean: 2 % of the new lossy rate", 100, 0, 486.71875 + 695.3125 * 0.02},
                  });
}

// A worked example of a link that loses a share of what it carries at any
// rate: the cuts that do not lower the loss, halving down to the lowest rate,
// are taken back, and that share is the link's own.
TEST(Pacer, ALossTheRateDoesNotCauseIsNotCutFor) {
  Pacer pacer;
  pacer.Configure(Automatic(20, 16));
  RunSteps(pacer, {
                      {"10 % lost", 100, 10, 800},
                      {"cut by 15 %; 10 % lost again", 100, 10, 680},
                      {"the loss stays: halved", 100, 10, 340},
                      {"halved again", 100, 10, 170},
                      {"down to the lowest rate, an eighth of the configured one", 100, 10, 100},
                      {"the loss stayed all the way: the cuts are taken back", 100, 10, 800},
                      {"the link's own share: as clean, up by a quarter", 100, 25, 1000},
                      {"more than twice that: cut to the 75 % that arrived", 100, 10, 750},
                      {"the link's own again after the cut: it helped", 100, 0, 750 + 1000 * 0.02},
                  });
  EXPECT_DOUBLE_EQ(pacer.Controller().LinkLoss(), 0.1);
}

// A switch's buffer in front of a 10 Mbit/s link (1,143 frames/s) whose
// console drains less: every rate above the link's loses the same share, so
// the first cut does not lessen it. The rate halves below the link's and
// settles near it instead of taking the loss for the link's own.
TEST(Pacer, ALossThatEveryRateAboveTheLinksMakesIsNotTheLinksOwn) {
  Pacer pacer;
  pacer.Configure(Automatic(0, 16));  // from the ceiling, 4096 blocks/s
  constexpr uint32_t kBlocks = 65;
  uint32_t lost = 0;
  double highest = 0;
  for (int request = 0; request < 200; ++request) {
    pacer.BeginRequest(kBlocks);
    const double rate = pacer.Controller().Rate();
    if (request >= 20) {
      highest = std::max(highest, rate);
    }
    // A fifth lost above the link's rate, nothing below the drain's (928/s),
    // the excess over it between.
    const uint32_t resends = rate > 1143  ? 13
                             : rate > 928 ? static_cast<uint32_t>(kBlocks * (rate - 928) / rate)
                                          : 0;
    for (uint32_t i = 0; i < resends; ++i) {
      pacer.CountResend();
    }
    lost += resends;
  }
  EXPECT_LT(highest, 1143);
  EXPECT_GT(pacer.Controller().Rate(), 600);
  EXPECT_LT(lost, 200 * kBlocks / 20);  // under 5 %
  EXPECT_EQ(pacer.Controller().LinkLoss(), 0);
}

// A request is judged when the next one begins, by the resends counted in
// between; resends before any request, or for a request sent at a pace that
// has since changed, judge nothing.
TEST(Pacer, ARequestIsJudgedByTheResendsBeforeTheNext) {
  struct Case {
    const char* what;
    bool resendFirst;  // resends before the first request
    uint32_t resends;  // for the first request
    bool reconfigure;  // a new Delay before the second request
    bool fell;         // the second request lowered the rate
  };
  const Case cases[] = {
      {"no resends: it rose", false, 0, false, false},
      {"a resend: it fell", false, 1, false, true},
      {"resends before any request are not a loss", true, 0, false, false},
      {"a request sent partly at another pace is not judged", false, 10, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pacer pacer;
    pacer.Configure(Automatic(20, 16));
    if (c.resendFirst) {
      pacer.CountResend();
      pacer.CountResend();
    }
    pacer.BeginRequest(64);
    EXPECT_DOUBLE_EQ(pacer.Controller().Rate(), 800) << "the first request is not judged";
    for (uint32_t i = 0; i < c.resends; ++i) {
      pacer.CountResend();
    }
    if (c.reconfigure) {
      pacer.Configure(Automatic(10, 16));
    }
    const double before = pacer.Controller().Rate();
    pacer.BeginRequest(64);
    if (c.reconfigure) {
      EXPECT_DOUBLE_EQ(pacer.Controller().Rate(), before);
    } else if (c.fell) {
      EXPECT_LT(pacer.Controller().Rate(), before);
    } else {
      EXPECT_GT(pacer.Controller().Rate(), before);
    }
    EXPECT_EQ(pacer.PauseAfter(0), pacer.Controller().Gap());
  }
}

TEST(Pacer, SettingsChangedWhileServingTakeEffectAtTheNextBlock) {
  Pacer pacer;
  pacer.Configure(Automatic(20, 16));  // 800 blocks/s
  pacer.BeginRequest(1024);
  pacer.BeginRequest(1024);
  ASSERT_GT(pacer.Controller().Rate(), 800);
  // Mid-request: a new Delay/Frequency starts again from it, probing again.
  pacer.Configure(Automatic(10, 16));
  EXPECT_DOUBLE_EQ(pacer.Controller().Rate(), 1600);
  EXPECT_EQ(pacer.Controller().CurrentPhase(), RateController::Phase::Probing);
  EXPECT_EQ(pacer.PauseAfter(0), 625000);
  pacer.BeginRequest(1024);
  pacer.BeginRequest(1024);
  const double risen = pacer.Controller().Rate();
  ASSERT_GT(risen, 1600);
  pacer.Configure(Automatic(10, 16));
  EXPECT_DOUBLE_EQ(pacer.Controller().Rate(), risen) << "the same settings again change nothing";
  pacer.Configure(Automatic(10, 16, 8000));
  EXPECT_DOUBLE_EQ(pacer.Controller().Rate(), risen) << "a higher ceiling alone changes nothing";
  pacer.Configure(Automatic(10, 16, 1000));
  EXPECT_DOUBLE_EQ(pacer.Controller().Rate(), 1000) << "a lower ceiling holds it at once";
  EXPECT_EQ(pacer.PauseAfter(0), kMs);
  // Off: the configured bursts at once; resends no longer count.
  pacer.Configure(Bursts(10, 16));
  EXPECT_FALSE(pacer.Automatic());
  std::vector<int64_t> bursts(17, 0);
  bursts[16] = 10 * kMs;
  EXPECT_EQ(PausesOfFirstBlocks(pacer, 17), bursts);
  pacer.CountResend();
  pacer.BeginRequest(64);
  // On again: from the configured pace, not from where it was.
  pacer.Configure(Automatic(10, 16));
  EXPECT_DOUBLE_EQ(pacer.Controller().Rate(), 1600);
}

}  // namespace
}  // namespace tarnwick
