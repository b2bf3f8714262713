// A source that delays each read of another by its size.
#include "support/slow_source.h"

#include <algorithm>
#include <thread>

namespace tarnwick::test {

SlowSource::SlowSource(ImageSource& wrapped, std::chrono::microseconds delayPerMiB)
    : inner(wrapped), perMiB(delayPerMiB) {}

bool SlowSource::Open(const char*) {
  isOpen = true;
  return true;
}

bool SlowSource::Close() {
  isOpen = false;
  return true;
}

int32_t SlowSource::Read(void* buffer, int32_t offset, int32_t length) {
  ++reads;
  bytesAsked += static_cast<uint64_t>(std::max(length, 0));
  // Timed against a deadline, so that a read of a few KiB costs its share
  // of the rate and not the sleep's least granule on top.
  const auto deadline = std::chrono::steady_clock::now() + perMiB * std::max(length, 0) / (1 << 20);
  const int32_t result = inner.Read(buffer, offset, length);
  std::this_thread::sleep_until(deadline);
  return result;
}

}  // namespace tarnwick::test
