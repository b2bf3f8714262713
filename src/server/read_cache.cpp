#include "server/read_cache.h"

#include <cstring>
#include <limits>
#include <new>

#include "log/message_sink.h"
#include "server/server_statistics.h"
#include "settings/settings_store.h"
#include "sources/image_source.h"

namespace tarnwick {
namespace {

// A block lies on the disc when it starts at an offset that a 32-bit disc
// reaches; others are answered with zeros and never move the window.
bool OnDisc(int64_t offset) {
  return offset >= 0 && offset <= std::numeric_limits<int32_t>::max();
}

}  // namespace

ReadCache::ReadCache(SettingsStore& settingsStore, MessageSink& messageSink,
                     ServerCounters& serverCounters)
    : settings(settingsStore), log(messageSink), counters(serverCounters) {}

bool ReadCache::Allocate(int32_t size) {
  Release();
  if (size <= 0) {
    return true;
  }
  windowValid = true;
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
}

void ReadCache::FillCache(int32_t offset) {
  if (source == nullptr || !cache) {
    return;
  }
  int32_t debugMode = 0;
  int32_t echo = 0;
  settings.GetInt("Debug Mode", &debugMode);
  settings.GetInt("Echo", &echo);
  if (debugMode != 0) {
    log.Printf("Cache fill, ");
  } else if (echo != 0 && offset != 0) {
    log.Printf("C");
  }
  cacheStart = offset;
  counters.CountCacheFill();
  // A drive refuses a whole range that reaches past the disc's end; its
  // bytes before the end are then read block by block instead of being
  // served as zeros from a window that holds none of them.
  windowValid = ReadSource(cache.get(), offset, cacheSize) >= 0;
}

bool ReadCache::IsCached(int64_t offset, int64_t length) const {
  return windowValid && InWindow(offset, length);
}

bool ReadCache::InWindow(int64_t offset, int64_t length) const {
  return cacheSize > 0 && cacheStart <= offset &&
         offset + length <= int64_t{cacheStart} + cacheSize;
}

const uint8_t* ReadCache::CacheAddress(int64_t offset) const {
  return cache.get() + (offset - cacheStart);
}

void ReadCache::ReadBlock(uint8_t* out, int64_t offset, int32_t length, bool mayFill) {
  if (length <= 0) {
    return;
  }
  if (!OnDisc(offset)) {
    std::memset(out, 0, static_cast<size_t>(length));
    return;
  }
  // A block inside a refused window is not worth a second refusal.
  const bool refused = !windowValid && InWindow(offset, length);
  if (cacheSize > 0 && mayFill && !IsCached(offset, length) && !refused) {
    FillCache(static_cast<int32_t>(offset));
  }
  if (IsCached(offset, length)) {
    std::memcpy(out, CacheAddress(offset), static_cast<size_t>(length));
  } else {
    ReadSource(out, offset, length);
  }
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
