#pragma once

#include <cstdint>

namespace tarnwick {

// Where the program's user-visible messages go. Every part that reports to the
// user calls Printf; results are informative only and callers may ignore them.
class MessageSink {
 public:
  virtual ~MessageSink() = default;

  virtual bool Clear() = 0;
  virtual bool Printf(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
  // Two reserved operations; no part of the program calls them.
  virtual bool Reserved1(int32_t value) = 0;
  virtual bool Reserved2(int32_t value) = 0;
};

}  // namespace tarnwick
