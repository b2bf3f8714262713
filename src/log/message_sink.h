// MessageSink: where the program's user-visible messages go, progress apart from failures.
#pragma once

#include <cstdint>

namespace tarnwick {

// Where the program's user-visible messages go. Every part that reports to the
// user calls Printf for progress and information, and Fail for a failure, so
// that a pane can tell the two apart by where they come from. Results are
// informative only and callers may ignore them.
class MessageSink {
 public:
  virtual ~MessageSink() = default;

  virtual bool Clear() = 0;
  virtual bool Printf(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
  // As Printf, for a message that reports a failure.
  virtual bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

}  // namespace tarnwick
