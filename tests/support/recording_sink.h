// RecordingSink: the tests' MessageSink that keeps every message, and the failures apart.
#pragma once

#include <cstdarg>
#include <mutex>
#include <string>

#include "log/message_sink.h"

namespace tarnwick::test {

// A MessageSink that keeps every formatted message, from any thread, and
// apart from them the failures.
class RecordingSink : public MessageSink {
 public:
  bool Clear() override;
  bool Printf(const char* format, ...) override __attribute__((format(printf, 2, 3)));
  bool Fail(const char* format, ...) override __attribute__((format(printf, 2, 3)));

  // Everything printed so far, run together.
  std::string Text();
  // What was printed through Fail, run together.
  std::string Failures();
  void Reset();

 private:
  void Record(bool failure, const char* format, va_list arguments)
      __attribute__((format(printf, 3, 0)));

  std::mutex mutex;
  std::string text;
  std::string failures;
};

}  // namespace tarnwick::test
