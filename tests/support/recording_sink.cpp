// The recording sink: every formatted message kept under a lock, failures apart.
#include "support/recording_sink.h"

#include <cstdio>

namespace tarnwick::test {

// Drops the failures along with the text.
bool RecordingSink::Clear() {
  Reset();
  return true;
}

bool RecordingSink::Printf(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Record(false, format, arguments);
  va_end(arguments);
  return true;
}

bool RecordingSink::Fail(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Record(true, format, arguments);
  va_end(arguments);
  return true;
}

// Formatting happens in a local buffer before the lock is taken, so threads wait only for the
// append and messages never interleave. A failure goes into both strings.
void RecordingSink::Record(bool failure, const char* format, va_list arguments) {
  char message[1024];
  // A message longer than 1023 characters is cut there, the last byte being the terminator.
  std::vsnprintf(message, sizeof message, format, arguments);
  std::lock_guard<std::mutex> guard(mutex);
  text += message;
  if (failure) {
    failures += message;
  }
}

// Returns a copy made under the lock, so the caller can read it while other threads go on
// recording.
std::string RecordingSink::Text() {
  std::lock_guard<std::mutex> guard(mutex);
  return text;
}

std::string RecordingSink::Failures() {
  std::lock_guard<std::mutex> guard(mutex);
  return failures;
}

void RecordingSink::Reset() {
  std::lock_guard<std::mutex> guard(mutex);
  text.clear();
  failures.clear();
}

}  // namespace tarnwick::test
