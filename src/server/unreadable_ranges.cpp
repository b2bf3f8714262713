// Gathers the blocks the source could not read into ranges and logs each range once.
#include "server/unreadable_ranges.h"

#include "log/message_sink.h"

namespace tarnwick {

UnreadableRanges::UnreadableRanges(MessageSink& messageSink) : log(messageSink) {}

// Blocks of 1024 bytes at 2048 and 3072 become one run, 2048 to 4095; one at 5120 then ends that
// run and starts another.
void UnreadableRanges::Add(int64_t offset, int32_t length) {
  if (length <= 0) {
    return;
  }
  if (gathering && offset == run.last + 1) {
    run.last = offset + length - 1;
    return;
  }
  EndRun();
  run = Range{offset, offset + length - 1};
  gathering = true;
}

bool UnreadableRanges::Report(bool lineOpen) {
  EndRun();
  for (size_t i = 0; i < waitingCount; ++i) {
    Log(waiting[i], lineOpen && i == 0);
  }
  const bool reported = waitingCount > 0;
  waitingCount = 0;
  return reported;
}

// Clearing the flag first makes a second call do nothing, so Add and Report can both call this
// freely.
void UnreadableRanges::EndRun() {
  if (!gathering) {
    return;
  }
  gathering = false;
  if (AlreadyLogged(run)) {
    return;
  }
  // With 16 runs waiting, the next is logged right away and so comes before them in the log.
  if (waitingCount == waiting.size()) {
    // Amid a request: its marks or its debug line may be open.
    Log(run, true);
    return;
  }
  waiting[waitingCount++] = run;
}

// One logged range must hold the whole run: a run that spans two adjoining logged ranges is logged
// again.
bool UnreadableRanges::AlreadyLogged(const Range& range) const {
  for (size_t i = 0; i < loggedCount; ++i) {
    if (logged[i].first <= range.first && range.last <= logged[i].last) {
      return true;
    }
  }
  return false;
}

void UnreadableRanges::Log(const Range& range, bool lineOpen) {
  log.Fail(
      "%sError reading disc bytes %lld to %lld from the source; they were not sent (check the "
      "image file or the disc)\n",
      lineOpen ? "\n" : "", static_cast<long long>(range.first),
      static_cast<long long>(range.last));
  // The array is a ring: the 33rd range overwrites slot 0 and loggedCount stays at 32, after which
  // a run held only by the overwritten range would be logged anew.
  logged[nextLogged] = range;
  nextLogged = (nextLogged + 1) % logged.size();
  if (loggedCount < logged.size()) {
    ++loggedCount;
  }
}

}  // namespace tarnwick
