// The server's view of its disc: the cache window, runs read from the source, read-ahead.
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
// reaches; the source cannot be asked for any other.
bool OnDisc(int64_t offset) {
  return offset >= 0 && offset <= std::numeric_limits<int32_t>::max();
}

// Where the offsets that a 32-bit disc reaches end.
constexpr int64_t kReachEnd = int64_t{std::numeric_limits<int32_t>::max()} + 1;

// What a block past a disc that ends before kReachEnd shows.
constexpr uint8_t kZeros[kBlockSize] = {};

}  // namespace

ReadCache::ReadCache(ServerCounters& serverCounters, const std::atomic<bool>& serverStop)
    : counters(serverCounters), stopRequested(serverStop) {}

void ReadCache::StageIn(uint8_t* room, int32_t size) {
  staging = room;
  stagingSize = size / kBlockSize * kBlockSize;
  staged = 0;
}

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
  held = 0;
  staged = 0;
  suspectStart = suspectEnd = 0;
  lastEnd = -1;
  readAhead = 0;
  readAheadEnd = -1;
}

void ReadCache::SetSource(ImageSource* newSource) {
  source = newSource;
  dataEnd = source != nullptr ? source->DataEnd() : 0;
  staged = 0;
  suspectStart = suspectEnd = 0;
}

int32_t ReadCache::ServedLength(int32_t roundedLength) const {
  if (dataEnd <= 0) {
    return roundedLength;
  }
  const int64_t wholeBlocks = (int64_t{dataEnd} + kBlockSize - 1) / kBlockSize * kBlockSize;
  return static_cast<int32_t>(std::min<int64_t>(roundedLength, wholeBlocks));
}

void ReadCache::MoveWindow(int64_t offset) {
  cacheStart = static_cast<int32_t>(offset);
  held = 0;
  counters.CountCacheFill();
  if (fillListener != nullptr) {
    fillListener->FillBegins(cacheStart);
  }
}

bool ReadCache::FillCache(int32_t offset) {
  if (source == nullptr || !cache) {
    return true;
  }
  if (stopRequested.load()) {
    return false;
  }
  MoveWindow(offset);
  const int32_t piece = std::min(kPiece, cacheSize);
  // A failed fill leaves the window holding nothing: the requests read
  // their own blocks.
  if (ReadSource(cache.get(), offset, piece) >= 0) {
    held = piece;
  }
  return true;
}

bool ReadCache::IsCached(int64_t offset, int64_t length) const {
  return held > 0 && cacheStart <= offset && offset + length <= WindowEnd();
}

const uint8_t* ReadCache::CacheAddress(int64_t offset) const {
  return cache.get() + (offset - cacheStart);
}

bool ReadCache::Suspect(int64_t offset, int32_t length) const {
  return offset < suspectEnd && offset + length > suspectStart;
}

void ReadCache::BeginRequest(int64_t offset, int32_t servedLength) {
  requestEnd = offset + servedLength;
  readAheadEnd = -1;
  // Without a cache every request reads its own bytes afresh.
  staged = 0;
  if (cacheSize > 0) {
    // The request's own length to begin with, and doubled while the console
    // reads on from where it stopped.
    const int64_t own = (int64_t{servedLength} + kBlockSize - 1) / kBlockSize * kBlockSize;
    const int64_t initial = std::clamp<int64_t>(own, kBlockSize, cacheSize);
    const int64_t next =
        offset == lastEnd ? std::max<int64_t>(int64_t{readAhead} * 2, initial) : initial;
    readAhead = static_cast<int32_t>(std::min<int64_t>(next, cacheSize));
  }
  lastEnd = requestEnd;
}

bool ReadCache::PastTheDisc(int64_t offset) const {
  // A disc that ends before kReachEnd has nothing past it; one that ends
  // there (a larger image, cut) or whose end is unknown may have bytes that
  // no offset of the source reaches.
  return offset >= kReachEnd && dataEnd > 0 && dataEnd < kReachEnd - 1;
}

bool ReadCache::ReadsSource(int64_t offset, int32_t length) const {
  const bool isStaged =
      staged > 0 && stagedStart <= offset && offset + length <= stagedStart + staged;
  return length > 0 && OnDisc(offset) && !IsCached(offset, length) && !isStaged;
}

int64_t ReadCache::RunEnd(int64_t offset, int32_t room) const {
  int64_t end = std::min({requestEnd, offset + std::min(kPiece, room), kReachEnd});
  if (suspectStart > offset) {
    end = std::min(end, suspectStart);
  }
  return end;
}

BlockRead ReadCache::ReadBlock(uint8_t* out, int64_t offset, int32_t length) {
  if (length <= 0) {
    return BlockRead::Ready;
  }
  if (PastTheDisc(offset)) {
    std::memset(out, 0, static_cast<size_t>(length));
    return BlockRead::Ready;
  }
  if (!OnDisc(offset)) {
    return BlockRead::OutOfReach;
  }
  if (IsCached(offset, length)) {
    std::memcpy(out, CacheAddress(offset), static_cast<size_t>(length));
    return BlockRead::Ready;
  }
  return ReadSource(out, offset, length) < 0 ? BlockRead::Unreadable : BlockRead::Ready;
}

BlockRead ReadCache::ReadRequestBlock(int64_t offset, int32_t length, const uint8_t** bytes) {
  *bytes = staging;
  if (length <= 0) {
    return BlockRead::Ready;
  }
  if (PastTheDisc(offset)) {
    *bytes = kZeros;
    return BlockRead::Ready;
  }
  if (!OnDisc(offset)) {
    return BlockRead::OutOfReach;
  }
  if (IsCached(offset, length)) {
    *bytes = CacheAddress(offset);
    return BlockRead::Ready;
  }
  if (!ReadsSource(offset, length)) {
    *bytes = staging + (offset - stagedStart);
    return BlockRead::Ready;
  }
  if (stopRequested.load()) {
    return BlockRead::Stopped;
  }
  staged = 0;
  if (!Suspect(offset, length)) {
    // The run: at least the block itself, and the request's blocks after it
    // as far as the room goes.
    const bool extends = held > 0 && offset == WindowEnd() && cacheSize - held >= length;
    const int32_t room = cacheSize > 0 ? (extends ? cacheSize - held : cacheSize) : stagingSize;
    const int64_t end = std::max(RunEnd(offset, room), offset + length);
    const auto runLength = static_cast<int32_t>(end - offset);
    uint8_t* into = staging;
    if (cacheSize > 0) {
      if (!extends) {
        MoveWindow(offset);
      }
      into = cache.get() + held;
    }
    if (ReadSource(into, offset, runLength) >= 0) {
      suspectStart = suspectEnd = 0;
      if (cacheSize > 0) {
        held += runLength;
        *bytes = CacheAddress(offset);
      } else {
        stagedStart = offset;
        staged = runLength;
      }
      return BlockRead::Ready;
    }
    // A failed run costs only the blocks that fail: they are read again one
    // by one, this block now.
    suspectStart = offset;
    suspectEnd = end;
    if (runLength == length) {
      return BlockRead::Unreadable;
    }
  }
  return ReadSource(staging, offset, length) < 0 ? BlockRead::Unreadable : BlockRead::Ready;
}

bool ReadCache::ReadAheadPiece() {
  if (cacheSize <= 0 || source == nullptr) {
    return false;
  }
  if (readAheadEnd < 0) {
    // Planned once, after the request's own blocks have gone.
    int64_t target = std::min(requestEnd + readAhead, kReachEnd);
    if (dataEnd > 0) {
      target = std::min<int64_t>(target, dataEnd);
    }
    if (Suspect(requestEnd, 1)) {
      target = requestEnd;
    } else if (suspectStart > requestEnd) {
      target = std::min(target, suspectStart);
    }
    readAheadEnd = WindowEnd();
    const bool follows = cacheStart <= requestEnd && requestEnd <= WindowEnd();
    if (!follows) {
      if (target > requestEnd && OnDisc(requestEnd)) {
        MoveWindow(requestEnd);
        readAheadEnd = target;
      }
    } else if (target > WindowEnd() && (WindowEnd() - requestEnd) * 2 < readAhead) {
      if (target - cacheStart > cacheSize) {
        // The bytes past the request stay; those before it give way.
        const auto ahead = static_cast<int32_t>(WindowEnd() - requestEnd);
        std::memmove(cache.get(), CacheAddress(requestEnd), static_cast<size_t>(ahead));
        MoveWindow(requestEnd);
        held = ahead;
      }
      readAheadEnd = target;
    }
  }
  const int64_t from = WindowEnd();
  if (from >= readAheadEnd || stopRequested.load()) {
    return false;
  }
  const auto piece = static_cast<int32_t>(std::min<int64_t>(kPiece, readAheadEnd - from));
  // A failed piece ends the read-ahead; a request there reads its own blocks.
  if (ReadSource(cache.get() + held, from, piece) < 0) {
    readAheadEnd = from;
    return false;
  }
  held += piece;
  return WindowEnd() < readAheadEnd;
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
