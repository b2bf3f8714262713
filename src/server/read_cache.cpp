// The server's view of its disc: blocks read from the cache window or straight from the source.
#include "server/read_cache.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "server/server_statistics.h"
#include "server/wire_format.h"
#include "sources/image_source.h"

namespace tarnwick {
namespace {

// A block lies on the disc when it starts at an offset that a 32-bit disc
// reaches; others are answered with zeros and never move the window.
bool OnDisc(int64_t offset) {
  return offset >= 0 && offset <= std::numeric_limits<int32_t>::max();
}

// A fill reads this much at a time and looks for a stop in between: a slow
// source (a drive, say) then keeps a stop waiting for one piece, not a window.
constexpr int32_t kFillPiece = 1 << 20;

}  // namespace

ReadCache::ReadCache(ServerCounters& serverCounters, const std::atomic<bool>& serverStop)
    : counters(serverCounters), stopRequested(serverStop) {}

bool ReadCache::Allocate(int32_t size) {
  Release();
  if (size <= 0) {
    return true;
  }
  cache.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
  if (!cache) {
    return false;
  }
  cacheSize = size;
  return true;
}

void ReadCache::Release() {
  cache.reset();
  cacheSize = 0;
  window = Window::Empty;
}

void ReadCache::SetSource(ImageSource* newSource) {
  source = newSource;
  dataEnd = source != nullptr ? source->DataEnd() : 0;
}

int32_t ReadCache::ServedLength(int32_t roundedLength) const {
  if (dataEnd <= 0) {
    return roundedLength;
  }
  const int64_t wholeBlocks = (int64_t{dataEnd} + kBlockSize - 1) / kBlockSize * kBlockSize;
  return static_cast<int32_t>(std::min<int64_t>(roundedLength, wholeBlocks));
}

bool ReadCache::FillCache(int32_t offset) {
  if (source == nullptr || !cache) {
    return true;
  }
  if (fillListener != nullptr) {
    fillListener->FillBegins(offset);
  }
  cacheStart = offset;
  counters.CountCacheFill();
  window = Window::Empty;
  // Every piece is read, also after a short one: a source may have bytes
  // again further on (the rom disc's window after a short image).
  int32_t done = 0;
  while (done < cacheSize) {
    if (stopRequested.load()) {
      return false;
    }
    const int32_t piece = std::min(kFillPiece, cacheSize - done);
    // A failed piece (an I/O error, or a drive refusing a range that reaches
    // past the disc's end) leaves no window to serve from: its bytes, and
    // the good ones around them, are then read block by block.
    if (ReadSource(cache.get() + done, int64_t{offset} + done, piece) < 0) {
      window = Window::Refused;
      return true;
    }
    done += piece;
  }
  window = Window::Filled;
  return true;
}

bool ReadCache::IsCached(int64_t offset, int64_t length) const {
  return window == Window::Filled && InWindow(offset, length);
}

bool ReadCache::InWindow(int64_t offset, int64_t length) const {
  return cacheSize > 0 && cacheStart <= offset &&
         offset + length <= int64_t{cacheStart} + cacheSize;
}

const uint8_t* ReadCache::CacheAddress(int64_t offset) const {
  return cache.get() + (offset - cacheStart);
}

bool ReadCache::MovesWindow(int64_t offset, int32_t length) const {
  // A block inside a refused window is not worth a second refusal.
  const bool refused = window == Window::Refused && InWindow(offset, length);
  return length > 0 && OnDisc(offset) && cacheSize > 0 && !IsCached(offset, length) && !refused;
}

bool ReadCache::ReadsSource(int64_t offset, int32_t length) const {
  return length > 0 && OnDisc(offset) && !IsCached(offset, length);
}

BlockRead ReadCache::ReadBlock(uint8_t* out, int64_t offset, int32_t length, bool mayFill) {
  const uint8_t* bytes = out;
  const BlockRead read = Locate(offset, length, mayFill, out, &bytes);
  if (read == BlockRead::Ready && bytes != out) {
    std::memcpy(out, bytes, static_cast<size_t>(length));
  }
  return read;
}

BlockRead ReadCache::ReadBlockAt(int64_t offset, int32_t length, uint8_t* spare,
                                 const uint8_t** bytes) {
  return Locate(offset, length, true, spare, bytes);
}

BlockRead ReadCache::Locate(int64_t offset, int32_t length, bool mayFill, uint8_t* spare,
                            const uint8_t** bytes) {
  *bytes = spare;
  if (length <= 0) {
    return BlockRead::Ready;
  }
  if (!OnDisc(offset)) {
    std::memset(spare, 0, static_cast<size_t>(length));
    return BlockRead::Ready;
  }
  if (mayFill && MovesWindow(offset, length) && !FillCache(static_cast<int32_t>(offset))) {
    return BlockRead::Stopped;
  }
  if (IsCached(offset, length)) {
    *bytes = CacheAddress(offset);
    return BlockRead::Ready;
  }
  return ReadSource(spare, offset, length) < 0 ? BlockRead::Unreadable : BlockRead::Ready;
}

int32_t ReadCache::ReadSource(uint8_t* out, int64_t offset, int32_t length) {
  int32_t result = 0;
  if (source != nullptr && OnDisc(offset)) {
    result = source->Read(out, static_cast<int32_t>(offset), length);
  }
  const int32_t delivered = result < 0 ? 0 : (result > length ? length : result);
  if (delivered < length) {
    std::memset(out + delivered, 0, static_cast<size_t>(length - delivered));
  }
  return result;
}

}  // namespace tarnwick
