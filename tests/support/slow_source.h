// SlowSource: another source's bytes, each read delayed by its size, as a slow drive or file
// system.
#pragma once

#include <chrono>
#include <cstdint>

#include "sources/image_source.h"

namespace tarnwick::test {

// Serves the bytes of `inner` (not owned, opened by its owner), each read
// taking `perMiB` for every MiB it asks for, so that a benchmark sees what
// a read of a given size costs on a source that reads at a fixed rate.
class SlowSource : public ImageSource {
 public:
  SlowSource(ImageSource& inner, std::chrono::microseconds perMiB);

  bool Open(const char*) override;
  bool Close() override;
  int32_t GetSize() override { return inner.GetSize(); }
  int32_t DataEnd() override { return inner.DataEnd(); }
  int32_t Read(void* buffer, int32_t offset, int32_t length) override;

  // Reads asked of it and the bytes they asked for, since it was made.
  uint64_t ReadCount() const { return reads; }
  uint64_t BytesAsked() const { return bytesAsked; }

 private:
  ImageSource& inner;
  const std::chrono::microseconds perMiB;
  uint64_t reads = 0;
  uint64_t bytesAsked = 0;
};

}  // namespace tarnwick::test
