// A disc held in memory for tests, benchmarks and fuzzers.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "sources/image_source.h"

namespace tarnwick::test {

// A disc held in memory that records every read it serves. It can be made
// to fail byte ranges, as a disc with a bad stretch does, and to be slow.
class MemorySource : public ImageSource {
 public:
  explicit MemorySource(std::vector<uint8_t> bytes);
  // A disc of `size` bytes that starts with `bytes` and holds zeros after
  // them, for a large disc whose bytes do not matter.
  MemorySource(std::vector<uint8_t> bytes, int32_t size);

  bool Open(const char*) override;
  bool Close() override;
  int32_t GetSize() override;
  int32_t Read(void* buffer, int32_t offset, int32_t length) override;

  // (offset, length) of every Read so far.
  std::vector<std::pair<int32_t, int32_t>> Reads();
  // Forgets the reads so far, for a source that serves many runs.
  void ForgetReads();
  // Reads so far with no buffer or a negative offset or length, which a
  // server never makes.
  int BadReads();
  const std::vector<uint8_t>& Bytes() const { return bytes; }

  // The next `times` reads that touch bytes [from, to) fail: -1, with junk
  // bytes in the whole buffer, so that a server handing them out shows.
  void FailBytes(int32_t from, int32_t to, int times = 1 << 30);
  void HealAll();
  // Every read takes this long per MiB it asks for, as a slow drive does.
  void SetTimePerMiB(std::chrono::microseconds perMiB);
  // GetSize answers `size` from now on: 0 as a drive, which does not know
  // its disc's size, does.
  void ClaimSize(int32_t claimed) { claimedSize = claimed; }

  static constexpr uint8_t kJunk = 0xEE;

 private:
  struct BadRange {
    int32_t from;
    int32_t to;
    int timesLeft;
  };

  std::vector<uint8_t> bytes;
  const int32_t size;
  std::mutex mutex;
  std::vector<std::pair<int32_t, int32_t>> reads;
  int badReads = 0;
  std::vector<BadRange> badRanges;
  std::chrono::microseconds timePerMiB{0};
  int32_t claimedSize = -1;  // -1: the disc's own
};

}  // namespace tarnwick::test
