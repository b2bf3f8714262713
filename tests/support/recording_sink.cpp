#include "support/recording_sink.h"

#include <cstdarg>
#include <cstdio>

namespace tarnwick::test {

bool RecordingSink::Clear() {
  Reset();
  return true;
}

bool RecordingSink::Printf(const char* format, ...) {
  char message[1024];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(message, sizeof message, format, arguments);
  va_end(arguments);
  std::lock_guard<std::mutex> guard(mutex);
  text += message;
  return true;
}

std::string RecordingSink::Text() {
  std::lock_guard<std::mutex> guard(mutex);
  return text;
}

void RecordingSink::Reset() {
  std::lock_guard<std::mutex> guard(mutex);
  text.clear();
}

}  // namespace tarnwick::test
