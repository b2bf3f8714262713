// When the bursts lose so many blocks that automatic pacing would serve faster, said once.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "server/server_statistics.h"

namespace tarnwick {

// Watches a serving paced in bursts for lost blocks: the console asks again
// for every block it lacks, so the resend requests against the Data
// datagrams sent are the share lost. Once in a serving, when a whole minute
// of bursts lost more than kLossShare of its blocks, Check says to suggest
// automatic pacing. Times come from the caller, so that a test can move them.
class BurstLossWatch {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // Automatic pacing loses under 1 % of its blocks in console-sim's model of
  // every console it was run against, and the bursts lose nothing on a link
  // that takes them, but 8 % to 76 % where the console's adapter overflows:
  // 5 % lies well between, so a noisy link's own loss does not trip it.
  static constexpr double kLossShare = 0.05;
  static constexpr std::chrono::seconds kSpan{60};
  // A minute in which fewer blocks went out (a console that hardly reads)
  // says nothing of the loss.
  static constexpr uint64_t kFewestBlocks = 256;

  // A new serving, its statistics at `at`: nothing seen, nothing suggested.
  void Start(const ServerStatistics& statistics, TimePoint at);
  // The serving's statistics at `at`, paced in bursts or not. True once in
  // a serving, when the minute that ends now lost more than kLossShare of its
  // blocks in bursts; a change of pacing starts the minute again.
  bool Check(const ServerStatistics& statistics, bool bursts, TimePoint at);
  // The resend requests and Data datagrams of the minute that Check told of.
  uint64_t Resends() const { return resends; }
  uint64_t Blocks() const { return blocks; }

 private:
  ServerStatistics spanStart;
  TimePoint spanSince;
  bool wasBursts = false;
  bool suggested = false;
  uint64_t resends = 0;
  uint64_t blocks = 0;
};

// The line that suggests automatic pacing after the minute that `watch`
// told of, without its line break.
std::string BurstLossAdvice(const BurstLossWatch& watch);

}  // namespace tarnwick
