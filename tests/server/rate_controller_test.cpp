// How the automatic rate moves on the share of blocks each request lost, by
// property rather than by rate: it rises when clean, falls by 15 to 50 % on a
// loss, stays within its bounds, undoes cuts that do not help and learns a
// link's own loss, and probes again after a long clean run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "server/rate_controller.h"

namespace tarnwick {
namespace {

using Phase = RateController::Phase;

constexpr double kConfigured = 800;  // blocks per second
constexpr double kCeiling = 4096;

RateController Started(double configured = kConfigured, double ceiling = kCeiling) {
  RateController controller;
  controller.Start(configured, ceiling);
  return controller;
}

void JudgeAll(RateController& controller, const std::vector<double>& losses) {
  for (const double lost : losses) {
    controller.Judge(lost);
  }
}

// Where a run of requests leaves the controller, and the phase it is in.
struct History {
  const char* what;
  std::vector<double> losses;
  Phase phase;
};

// The histories that lead to each phase, from a start at 800 blocks/s.
const History kHistories[] = {
    {"a start", {}, Phase::Probing},
    {"clean requests", {0, 0}, Phase::Probing},
    {"a cut", {0, 0.1}, Phase::TestingCut},
    {"a cut that did not help", {0, 0.1, 0.1}, Phase::Halving},
    {"a cut that helped", {0, 0.1, 0}, Phase::Approaching},
    {"a cut held to half", {0, 0.7}, Phase::Approaching},
    {"a link's loss learned", {0, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1}, Phase::Probing},
};

TEST(RateController, HistoriesLeadToTheirPhases) {
  for (const History& history : kHistories) {
    SCOPED_TRACE(history.what);
    RateController controller = Started();
    JudgeAll(controller, history.losses);
    EXPECT_EQ(controller.CurrentPhase(), history.phase);
  }
}

// A clean request raises the rate in every phase, by a quarter at most, up to
// the ceiling.
TEST(RateController, RisesWhenClean) {
  for (const double ceiling : {kCeiling, 900.0}) {
    for (const History& history : kHistories) {
      SCOPED_TRACE(std::string(history.what) + ", ceiling " + std::to_string(ceiling));
      RateController controller = Started(kConfigured, ceiling);
      JudgeAll(controller, history.losses);
      const double before = controller.Rate();
      controller.Judge(0);
      if (before < ceiling) {
        EXPECT_GT(controller.Rate(), before);
      }
      EXPECT_LE(controller.Rate(), std::min(before * 1.25, ceiling));
    }
  }
}

// A loss after a clean request cuts the rate to the share of blocks that
// arrived, by 15 % at least and by half at most.
TEST(RateController, FallsBy15To50PercentOnALoss) {
  struct Case {
    double lost;
    double kept;  // the share of the rate kept
  };
  const Case cases[] = {{0.001, 0.85}, {0.15, 0.85}, {0.3, 0.7}, {0.5, 0.5}, {0.8, 0.5}, {1, 0.5}};
  const std::vector<std::vector<double>> before = {{0, 0}, {0, 0.1, 0}};  // probing, approaching
  for (const std::vector<double>& losses : before) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(losses.size()) + " requests before, " + std::to_string(c.lost) +
                   " lost");
      RateController controller = Started();
      JudgeAll(controller, losses);
      const double rate = controller.Rate();
      controller.Judge(c.lost);
      EXPECT_DOUBLE_EQ(controller.Rate(), rate * c.kept);
    }
  }
}

// Whatever the losses, the rate stays between an eighth of the configured one
// and the ceiling, and the gap between blocks follows it.
TEST(RateController, StaysWithinAnEighthOfTheConfiguredRateAndTheCeiling) {
  struct Case {
    double configured;
    double ceiling;
  };
  const Case cases[] = {{800, 4096}, {4000, 5000}, {16, 16}, {4096, 4096}, {102400, 102400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.configured) + " of " + std::to_string(c.ceiling));
    RateController controller = Started(c.configured, c.ceiling);
    const double lowest = std::max(c.configured / 8, 1.0);
    std::mt19937 random(7);
    for (int request = 0; request < 2000; ++request) {
      // Runs of clean requests, of total losses and of everything between.
      const uint32_t draw = random() % 100;
      const double lost = draw < 60 ? 0 : draw < 80 ? 1 : (draw - 80) / 20.0;
      controller.Judge(lost);
      ASSERT_GE(controller.Rate(), lowest);
      ASSERT_LE(controller.Rate(), c.ceiling);
      ASSERT_EQ(controller.Gap(), std::llround(1e9 / controller.Rate()));
    }
    // Every block lost, request after request: down to the lowest rate.
    JudgeAll(controller, std::vector<double>(40, 1.0));
    EXPECT_DOUBLE_EQ(controller.Rate(), lowest);
    // Clean, request after request: up to the ceiling.
    JudgeAll(controller, std::vector<double>(200, 0.0));
    EXPECT_DOUBLE_EQ(controller.Rate(), c.ceiling);
  }
  // A lower ceiling holds the rate at once.
  RateController controller = Started(4000, 5000);
  controller.Judge(0);
  controller.SetLimits(3000, 3000);
  EXPECT_DOUBLE_EQ(controller.Rate(), 3000);
}

// A link that loses the same share at every rate: the cuts, which do not
// lessen it, are taken back, and the share is the link's own, which from
// then on is not a loss; more than twice it still is.
TEST(RateController, UndoesCutsThatDoNotHelpAndLearnsTheLinksOwnLoss) {
  struct Case {
    double configured;
    double share;
  };
  const Case cases[] = {{800, 0.05}, {800, 0.1}, {800, 0.3}, {2048, 0.1}, {16, 0.2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.share) + " lost at " + std::to_string(c.configured));
    RateController controller = Started(c.configured);
    controller.Judge(0);
    const double rate = controller.Rate();
    controller.Judge(c.share);
    ASSERT_EQ(controller.CurrentPhase(), Phase::TestingCut);
    int requests = 0;
    while (controller.CurrentPhase() == Phase::TestingCut ||
           controller.CurrentPhase() == Phase::Halving) {
      ASSERT_LT(++requests, 20) << "the cuts never ended";
      controller.Judge(c.share);
    }
    EXPECT_DOUBLE_EQ(controller.Rate(), rate) << "the cuts are taken back";
    EXPECT_EQ(controller.CurrentPhase(), Phase::Probing) << "as before the cut";
    EXPECT_DOUBLE_EQ(controller.LinkLoss(), c.share);
    controller.Judge(2 * c.share);
    EXPECT_GT(controller.Rate(), rate) << "twice the link's own share is not a loss";
    const double risen = controller.Rate();
    controller.Judge(2 * c.share + 0.01);
    EXPECT_LT(controller.Rate(), risen) << "more than twice it is";
  }
}

// A request that loses every block is always a loss, whatever was learned
// before: the link's own share is the least lost on the way down, not a
// total loss among the halvings, and never half or more.
TEST(RateController, ALinksOwnLossStaysUnderHalf) {
  const History cases[] = {
      {"every block lost among the halvings", {0, 0.1, 1, 1, 1, 1}, Phase::Probing},
      {"half lost, request after request", {0, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, Phase::Approaching},
  };
  for (const History& c : cases) {
    SCOPED_TRACE(c.what);
    RateController controller = Started();
    JudgeAll(controller, c.losses);
    EXPECT_EQ(controller.CurrentPhase(), c.phase);
    EXPECT_LT(controller.LinkLoss(), 0.5);
    const double before = controller.Rate();
    controller.Judge(1);
    EXPECT_LE(controller.Rate(), before);
    if (before > kConfigured / 8) {
      EXPECT_LT(controller.Rate(), before);
    }
  }
}

// A loss the cut lessened is of the rate's making: the cut stays, and the
// rate that lost is approached again in even steps, more slowly than a probe.
TEST(RateController, KeepsACutThatHelpedAndApproachesTheLossyRateSlowly) {
  RateController controller = Started();
  controller.Judge(0);
  const double lossy = controller.Rate();
  controller.Judge(0.1);
  const double cut = controller.Rate();
  controller.Judge(0);
  EXPECT_EQ(controller.CurrentPhase(), Phase::Approaching);
  EXPECT_GT(controller.Rate(), cut) << "the cut stays, the rate rises from it";
  std::vector<double> steps;
  for (double rate = controller.Rate(); rate < lossy; rate = controller.Rate()) {
    ASSERT_LT(steps.size(), 100u);
    controller.Judge(0);
    steps.push_back(controller.Rate() - rate);
  }
  EXPECT_GE(steps.size(), 4u) << "the rate that lost is not reached again at once";
  for (const double step : steps) {
    EXPECT_NEAR(step, steps.front(), 1e-9);
    EXPECT_LT(step, lossy * 0.25);
  }
}

// Sixteen clean requests in a row since the last cut probe upwards again by
// quarters; a loss among them starts the count again.
TEST(RateController, ProbesAgainAfterSixteenCleanRequests) {
  for (const int lossAt : {-1, 10}) {  // a second loss at that request, or none
    SCOPED_TRACE(lossAt);
    RateController controller = Started();
    controller.Judge(0.1);
    int clean = 0;
    double before = 0;
    for (int request = 0; controller.CurrentPhase() != Phase::Probing; ++request) {
      ASSERT_LT(request, 40);
      if (request == lossAt) {
        controller.Judge(0.1);
        clean = 0;
        continue;
      }
      before = controller.Rate();
      controller.Judge(0);
      ++clean;
    }
    EXPECT_EQ(clean, 16);
    EXPECT_DOUBLE_EQ(controller.Rate(), before * 1.25);
  }
}

}  // namespace
}  // namespace tarnwick
