#pragma once

#include <mutex>
#include <string>

#include "log/message_sink.h"

namespace tarnwick::test {

// A MessageSink that keeps every formatted message, from any thread.
class RecordingSink : public MessageSink {
 public:
  bool Clear() override;
  bool Printf(const char* format, ...) override __attribute__((format(printf, 2, 3)));
  bool Reserved1(int32_t) override { return false; }
  bool Reserved2(int32_t) override { return false; }

  // Everything printed so far, run together.
  std::string Text();
  void Reset();

 private:
  std::mutex mutex;
  std::string text;
};

}  // namespace tarnwick::test
