// A disc of two sources: one of them laid over a window of the other.
#pragma once

#include <cstdint>

#include "sources/image_source.h"

namespace tarnwick {

// The bytes of `outer`, but for the window [windowStart, windowStart +
// windowSize), which holds `inner`'s bytes from its offset 0 on; the window's
// bytes past `inner`'s end read as `innerFill`, and `outer`'s own bytes there
// are never read. The parts are not owned: their owner opens them before
// Open and closes them after Close.
class SplicedSource final : public ImageSource {
 public:
  SplicedSource(ImageSource& outer, ImageSource& inner, int32_t windowStart, int32_t windowSize,
                uint8_t innerFill);
  SplicedSource(const SplicedSource&) = delete;
  SplicedSource& operator=(const SplicedSource&) = delete;

  // Takes no spec: it only lets reads through to the opened parts.
  bool Open(const char* spec) override;
  bool Close() override;
  // The outer source's size; the inner one does not count.
  int32_t GetSize() override;
  // The window piece always counts in full, whatever the inner source
  // supplies; a gap between the outer source's end and the window reads as
  // zeros. -1 when either part fails to deliver bytes it holds.
  int32_t Read(void* buffer, int32_t offset, int32_t length) override;

 private:
  ImageSource& outer;
  ImageSource& inner;
  const int64_t windowStart;
  const int64_t windowEnd;
  const uint8_t innerFill;
};

}  // namespace tarnwick
