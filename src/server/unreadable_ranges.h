// UnreadableRanges: the disc's unreadable bytes as runs of blocks, each logged once, in fixed room.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tarnwick {

class MessageSink;

// The disc bytes that the source could not read, gathered into runs of
// consecutive blocks so that each run is logged as one line, once: a block
// that fails again inside a range already logged (the console asking for it
// again) adds no line. Holds fixed room only, so serving allocates nothing.
class UnreadableRanges {
 public:
  explicit UnreadableRanges(MessageSink& log);

  // The `length` disc bytes at `offset` could not be read. A block that
  // starts right after the run being gathered extends it.
  void Add(int64_t offset, int32_t length);
  // Logs the runs added since the last call that no logged range holds.
  // `lineOpen`: the log's last text left its line unfinished (marks), so the
  // first line starts a line of its own. Returns whether it logged a line.
  bool Report(bool lineOpen);

 private:
  struct Range {
    int64_t first = 0;
    int64_t last = -1;  // inclusive
  };

  // Ends the run being gathered; it waits for Report unless a logged range
  // holds it.
  void EndRun();
  bool AlreadyLogged(const Range& range) const;
  void Log(const Range& range, bool lineOpen);

  MessageSink& log;
  Range run;
  bool gathering = false;
  // Runs ended since the last Report. A request with more runs than this logs
  // the extra ones at once.
  std::array<Range, 16> waiting;
  size_t waitingCount = 0;
  // The latest ranges logged; the oldest gives way first.
  std::array<Range, 32> logged;
  size_t loggedCount = 0;
  size_t nextLogged = 0;
};

}  // namespace tarnwick
