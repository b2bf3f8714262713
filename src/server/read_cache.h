#pragma once

#include <cstdint>
#include <memory>

namespace tarnwick {

class ImageSource;
class MessageSink;
class ServerCounters;
class SettingsStore;

// The server's view of its disc: the source being served and an optional read
// cache holding one contiguous window of it. Bytes that the source does not
// deliver (a short or failed read, offsets outside the disc) read as zeros.
// A window whose fill the source refused holds nothing: its blocks are read
// from the source one by one until a fill elsewhere succeeds.
class ReadCache {
 public:
  ReadCache(SettingsStore& settings, MessageSink& log, ServerCounters& counters);

  // Allocates `size` bytes (0: no cache); false when the memory is not there.
  bool Allocate(int32_t size);
  void Release();
  void SetSource(ImageSource* newSource) { source = newSource; }
  ImageSource* Source() const { return source; }
  int32_t Size() const { return cacheSize; }
  int32_t WindowStart() const { return cacheStart; }

  // Moves the window to start at `offset` and fills it with one source read.
  void FillCache(int32_t offset);
  bool IsCached(int64_t offset, int64_t length) const;
  const uint8_t* CacheAddress(int64_t offset) const;

  // Puts the `length` disc bytes at `offset` into `out`. A read request's
  // block (`mayFill`) moves the window to itself when it is not cached; a
  // resend reads the source directly instead.
  void ReadBlock(uint8_t* out, int64_t offset, int32_t length, bool mayFill);

 private:
  // The source's own result: -1 when it refused the read.
  int32_t ReadSource(uint8_t* out, int64_t offset, int32_t length);
  bool InWindow(int64_t offset, int64_t length) const;

  SettingsStore& settings;
  MessageSink& log;
  ServerCounters& counters;
  ImageSource* source = nullptr;
  std::unique_ptr<uint8_t[]> cache;
  int32_t cacheSize = 0;
  int32_t cacheStart = 0;
  bool windowValid = true;
};

}  // namespace tarnwick
