// The advice to choose automatic pacing: after a whole minute of bursts that lost more than 5 %
// of their blocks, once in a serving, in model time.
#include "control/pacing_advice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace tarnwick {
namespace {

using std::chrono::seconds;

ServerStatistics Sent(uint64_t blocks, uint64_t resends) {
  ServerStatistics statistics;
  statistics.dataDatagrams = blocks;
  statistics.resendRequests = resends;
  return statistics;
}

// One look every ten seconds over `span`, each adding `blocks` blocks and
// `resends` resends, with `bursts` pacing; how many looks told.
int Serve(BurstLossWatch& watch, BurstLossWatch::TimePoint& at, ServerStatistics& statistics,
          seconds span, uint64_t blocks, uint64_t resends, bool bursts) {
  int told = 0;
  for (seconds passed{0}; passed < span; passed += seconds(10)) {
    at += seconds(10);
    statistics.dataDatagrams += blocks;
    statistics.resendRequests += resends;
    told += watch.Check(statistics, bursts, at) ? 1 : 0;
  }
  return told;
}

TEST(BurstLossWatch, TellsOnceAfterAWholeMinuteOfBurstsLosingMoreThanFivePerCent) {
  const struct {
    const char* name;
    uint64_t blocks;   // every ten seconds
    uint64_t resends;  // every ten seconds
    bool bursts;
    seconds span;
    int told;
  } cases[] = {
      {"half lost, as behind a 100 Mbit/s link", 1000, 530, true, seconds(180), 1},
      {"8 % lost", 1000, 80, true, seconds(70), 1},
      {"5 % lost is within what is borne", 1000, 50, true, seconds(180), 0},
      {"nothing lost", 1000, 0, true, seconds(180), 0},
      {"not yet a minute", 1000, 530, true, seconds(50), 0},
      {"too few blocks to judge", 40, 20, true, seconds(180), 0},
      {"even pacing is not the bursts", 1000, 530, false, seconds(180), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BurstLossWatch watch;
    BurstLossWatch::TimePoint at{};
    ServerStatistics statistics = Sent(5000, 2500);  // before this serving
    watch.Start(statistics, at);
    EXPECT_EQ(Serve(watch, at, statistics, c.span, c.blocks, c.resends, c.bursts), c.told);
  }
}

TEST(BurstLossWatch, APacingChangeStartsTheMinuteAgainAndANewServingMayTellAgain) {
  BurstLossWatch watch;
  BurstLossWatch::TimePoint at{};
  ServerStatistics statistics;
  watch.Start(statistics, at);
  // 50 s of bursts, then automatic pacing for a while, then bursts again:
  // the loss before the change does not count towards the minute.
  EXPECT_EQ(Serve(watch, at, statistics, seconds(50), 1000, 300, true), 0);
  EXPECT_EQ(Serve(watch, at, statistics, seconds(30), 1000, 300, false), 0);
  EXPECT_EQ(Serve(watch, at, statistics, seconds(50), 1000, 300, true), 0);
  EXPECT_EQ(Serve(watch, at, statistics, seconds(20), 1000, 300, true), 1);
  EXPECT_EQ(watch.Resends(), 1800u);
  EXPECT_EQ(watch.Blocks(), 6000u);
  EXPECT_EQ(BurstLossAdvice(watch),
            "The bursts lost 30 % of their blocks in the last minute (1800 resends for 6000 "
            "blocks): choose Pacing \"Automatic\" to read faster");
  // Once in a serving.
  EXPECT_EQ(Serve(watch, at, statistics, seconds(300), 1000, 300, true), 0);
  watch.Start(statistics, at);
  EXPECT_EQ(Serve(watch, at, statistics, seconds(70), 1000, 300, true), 1);
}

}  // namespace
}  // namespace tarnwick
