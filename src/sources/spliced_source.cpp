// A disc of two sources: one of them laid over a window of the other.
#include "sources/spliced_source.h"

#include <algorithm>
#include <cstring>

namespace tarnwick {

SplicedSource::SplicedSource(ImageSource& outerSource, ImageSource& innerSource, int32_t start,
                             int32_t size, uint8_t fill)
    : outer(outerSource),
      inner(innerSource),
      windowStart(start),
      windowEnd(int64_t{start} + size),
      innerFill(fill) {}

bool SplicedSource::Open(const char*) {
  isOpen = true;
  return true;
}

bool SplicedSource::Close() {
  isOpen = false;
  return true;
}

int32_t SplicedSource::GetSize() {
  if (!isOpen) {
    return -1;
  }
  return outer.GetSize();
}

int32_t SplicedSource::Read(void* buffer, int32_t offset, int32_t length) {
  if (!isOpen || buffer == nullptr || offset < 0 || length < 0) {
    return -1;
  }
  auto* bytes = static_cast<uint8_t*>(buffer);
  // In 64 bits: a request may end beyond 2^31.
  const int64_t start = offset;
  const int64_t end = start + length;
  // Reads outer bytes [from, to) to `target`; the outer source delivers
  // nothing at or beyond INT32_MAX. -1 when it fails.
  auto readOuter = [this](uint8_t* target, int64_t from, int64_t to) -> int32_t {
    const int64_t reachable = std::min<int64_t>(to, INT32_MAX);
    if (reachable <= from) {
      return 0;
    }
    return outer.Read(target, static_cast<int32_t>(from), static_cast<int32_t>(reachable - from));
  };

  if (end <= windowStart || start >= windowEnd) {
    return readOuter(bytes, start, end);
  }

  const int64_t windowFrom = std::max<int64_t>(start, windowStart);
  const int64_t windowTo = std::min<int64_t>(end, windowEnd);
  const int64_t before = windowFrom - start;
  const int32_t window = static_cast<int32_t>(windowTo - windowFrom);

  // An outer source that ends before the window leaves a gap, which reads as
  // zeros as bytes past an image's end do; the window's bytes then still
  // count where they stand.
  // A failed read of either part fails the whole read: its bytes are not
  // the disc's, whatever the other pieces hold.
  const int32_t outerBefore = readOuter(bytes, start, windowFrom);
  if (outerBefore < 0) {
    return -1;
  }
  if (outerBefore < before) {
    std::memset(bytes + outerBefore, 0, static_cast<size_t>(before - outerBefore));
  }
  // Whatever the inner source does not supply past its end reads as the fill.
  uint8_t* windowBytes = bytes + before;
  const int32_t fromInner =
      inner.Read(windowBytes, static_cast<int32_t>(windowFrom - windowStart), window);
  if (fromInner < 0) {
    return -1;
  }
  std::memset(windowBytes + fromInner, innerFill, static_cast<size_t>(window - fromInner));
  const int32_t outerAfter = readOuter(windowBytes + window, windowTo, end);
  if (outerAfter < 0) {
    return -1;
  }
  return static_cast<int32_t>(before) + window + outerAfter;
}

}  // namespace tarnwick
