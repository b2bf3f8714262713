// Folds a run of one repeated message into the message and a count.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "log/message_kind.h"

namespace tarnwick {

// A message printed again right after itself is counted instead of printed,
// as syslog does; the run ends in one line, "Last message repeated N times"
// (the message itself when it came back once), which is given out when
// another message comes, when the run has been held kHold, or when the log
// asks for it (a stop, a detach). Only whole lines fold: a message that does
// not end its line (the progress marks ".", "C" and "X", a line that an "OK"
// is to finish) is never held back, so a line of marks is never cut.
// Not thread-safe: the log calls it under its own lock.
class RepeatFold {
 public:
  using Clock = std::chrono::steady_clock;
  // How long a run's count is held at most while the message keeps coming
  // or nothing else comes: long enough to fold a flood into a line or two a
  // second, short enough to tell of it while it lasts.
  static constexpr Clock::duration kHold = std::chrono::seconds(1);

  struct Text {
    std::string text;
    MessageKind kind = MessageKind::Progress;
  };

  // What goes out for the message `text`, at `now`, in order: the end of the
  // run before it, if any, then the message unless it was counted.
  void Take(std::string text, MessageKind kind, Clock::time_point now, std::vector<Text>* out);
  // Gives out the count of the run (at once with `force`, else only once it
  // has been held kHold). The message stays, so that further repeats are
  // counted again.
  void Flush(Clock::time_point now, bool force, std::vector<Text>* out);
  // Whether a count waits, and until when at most.
  bool Pending() const { return repeats > 0; }
  Clock::time_point Due() const { return since + kHold; }
  // Forgets the message and its count, as after a clear.
  void Forget();

 private:
  std::string last;  // the last whole line given out, empty when none
  MessageKind lastKind = MessageKind::Progress;
  uint64_t repeats = 0;
  Clock::time_point since;  // when the first repeat still counted came
};

}  // namespace tarnwick
