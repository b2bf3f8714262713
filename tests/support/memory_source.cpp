// A disc held in memory for tests, benchmarks and fuzzers.
#include "support/memory_source.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <utility>

namespace tarnwick::test {

// Serves a disc from a byte vector and logs each request, with failures and delays that a test can
// switch on. Read notes the request under the mutex and settles there whether it fails and how
// long it takes, then waits and copies without the lock. Open and Close only set a flag; a closed
// source still records reads but answers them with -1.
MemorySource::MemorySource(std::vector<uint8_t> disc) : MemorySource(std::move(disc), 0) {}

// The member bytes is declared before size, so it already holds the moved vector when its length
// is taken; size is never less than that length.
MemorySource::MemorySource(std::vector<uint8_t> disc, int32_t discSize)
    : bytes(std::move(disc)), size(std::max(discSize, static_cast<int32_t>(bytes.size()))) {}

bool MemorySource::Open(const char*) {
  isOpen = true;
  return true;
}

bool MemorySource::Close() {
  isOpen = false;
  return true;
}

int32_t MemorySource::GetSize() {
  if (!isOpen) {
    return -1;
  }
  // A claimed size changes this answer alone; Read still goes by size.
  return claimedSize >= 0 ? claimedSize : size;
}

int32_t MemorySource::Read(void* buffer, int32_t offset, int32_t length) {
  bool fails = false;
  std::chrono::microseconds delay{0};
  {
    const std::lock_guard<std::mutex> guard(mutex);
    reads.emplace_back(offset, length);
    if (buffer == nullptr || offset < 0 || length < 0) {
      ++badReads;
    }
    for (BadRange& bad : badRanges) {
      // The sum is 64-bit, so offset plus length cannot overflow.
      if (bad.timesLeft > 0 && offset < bad.to && int64_t{offset} + length > bad.from) {
        --bad.timesLeft;
        fails = true;
      }
    }
    delay = timePerMiB * std::max(length, 0) / (1 << 20);
  }
  // Slept outside the lock so that slow reads can overlap.
  std::this_thread::sleep_for(delay);
  if (!isOpen || buffer == nullptr || offset < 0 || length < 0) {
    return -1;
  }
  if (fails) {
    std::memset(buffer, kJunk, static_cast<size_t>(length));
    return -1;
  }
  if (offset >= size) {
    return 0;
  }
  // With 10 bytes held and a size of 100, a read of 20 at offset 5 copies 5 and adds 15 zeros.
  const auto count = static_cast<size_t>(std::min(length, size - offset));
  // Held bytes, then the zeros that stand after them.
  const size_t held =
      static_cast<size_t>(offset) < bytes.size() ? std::min(count, bytes.size() - offset) : 0;
  if (held > 0) {
    std::memcpy(buffer, bytes.data() + offset, held);
  }
  std::memset(static_cast<uint8_t*>(buffer) + held, 0, count - held);
  return static_cast<int32_t>(count);
}

std::vector<std::pair<int32_t, int32_t>> MemorySource::Reads() {
  const std::lock_guard<std::mutex> guard(mutex);
  return reads;
}

void MemorySource::ForgetReads() {
  const std::lock_guard<std::mutex> guard(mutex);
  reads.clear();
  badReads = 0;
}

int MemorySource::BadReads() {
  const std::lock_guard<std::mutex> guard(mutex);
  return badReads;
}

void MemorySource::FailBytes(int32_t from, int32_t to, int times) {
  const std::lock_guard<std::mutex> guard(mutex);
  badRanges.push_back(BadRange{from, to, times});
}

void MemorySource::HealAll() {
  const std::lock_guard<std::mutex> guard(mutex);
  badRanges.clear();
}

void MemorySource::SetTimePerMiB(std::chrono::microseconds perMiB) {
  const std::lock_guard<std::mutex> guard(mutex);
  timePerMiB = perMiB;
}

}  // namespace tarnwick::test
