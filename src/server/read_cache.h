// ReadCache: the source being served and an optional cache of one window of it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace tarnwick {

class ImageSource;
class ServerCounters;

// What ReadBlock put into its buffer.
enum class BlockRead {
  Ready,       // the block's bytes (zeros where the disc has none)
  Unreadable,  // the source failed: nothing that may be sent
  Stopped,     // a stop cut the cache fill short: nothing that may be sent
};

// The server's view of its disc: the source being served and an optional read
// cache holding one contiguous window of it. Bytes that the source does not
// have (past the end of a short read, offsets outside the disc) read as
// zeros; bytes of a failed read are never handed out. A window whose fill the
// source failed holds nothing: its blocks are read from the source one by one
// until a fill elsewhere succeeds. One that a stop cut short is filled anew.
class ReadCache {
 public:
  // Told of every fill as it begins, so that whoever logs can mark it.
  class FillListener {
   public:
    virtual void FillBegins(int32_t offset) = 0;

   protected:
    ~FillListener() = default;
  };

  // `stopRequested` is the server's: a fill looks at it between its pieces.
  ReadCache(ServerCounters& counters, const std::atomic<bool>& stopRequested);

  // The listener of the fills from here on; none to tell no one.
  void ReportFillsTo(FillListener* listener) { fillListener = listener; }

  // Allocates `size` bytes (0: no cache), holding nothing yet; false when the
  // memory is not there.
  bool Allocate(int32_t size);
  void Release();
  // Takes `newSource`, open, and where its bytes end.
  void SetSource(ImageSource* newSource);
  ImageSource* Source() const { return source; }
  int32_t Size() const { return cacheSize; }
  int32_t WindowStart() const { return cacheStart; }
  // Whether there is a cache that holds no window: none was filled since the
  // allocation, or a stop cut the last fill short.
  bool HoldsNothing() const { return cacheSize > 0 && window == Window::Empty; }

  // Moves the window to start at `offset` and fills it from the source in
  // pieces. False when a stop cut the fill short; the window then holds
  // nothing.
  bool FillCache(int32_t offset);
  bool IsCached(int64_t offset, int64_t length) const;
  const uint8_t* CacheAddress(int64_t offset) const;

  // Puts the `length` disc bytes at `offset` into `out`. A read request's
  // block (`mayFill`) moves the window to itself when it is not cached; a
  // resend reads the source directly instead.
  BlockRead ReadBlock(uint8_t* out, int64_t offset, int32_t length, bool mayFill);
  // A read request's block as ReadBlock gives it, without a copy where the
  // cache holds it: `*bytes` points into the cache then, else at `spare`
  // (room for `length` bytes), which the block was read into. Bytes in the
  // cache stay as they are until the window moves.
  BlockRead ReadBlockAt(int64_t offset, int32_t length, uint8_t* spare, const uint8_t** bytes);
  // How much of a read request of `roundedLength` bytes (0 or more) is
  // served: no more than the source's bytes rounded up to a block, since the
  // rest could only be zeros; all of it when the source does not know its
  // end.
  int32_t ServedLength(int32_t roundedLength) const;
  // Whether a read request's block at `offset` moves the window.
  bool MovesWindow(int64_t offset, int32_t length) const;
  // Whether a read request's block at `offset` is read from the source (a
  // fill, which changes what earlier ReadBlockAt pointers show, or the block
  // by itself) rather than found in the window.
  bool ReadsSource(int64_t offset, int32_t length) const;

 private:
  enum class Window {
    Empty,    // holds nothing: the next block that may fill does
    Filled,   // holds the disc's bytes from cacheStart on
    Refused,  // the source failed a piece: its blocks are read one by one
  };

  // Where the block is: in the cache (`*bytes` points there) or read into
  // `spare` (and `*bytes` points at it).
  BlockRead Locate(int64_t offset, int32_t length, bool mayFill, uint8_t* spare,
                   const uint8_t** bytes);
  // The source's own result: -1 when it failed the read.
  int32_t ReadSource(uint8_t* out, int64_t offset, int32_t length);
  bool InWindow(int64_t offset, int64_t length) const;

  ServerCounters& counters;
  FillListener* fillListener = nullptr;
  const std::atomic<bool>& stopRequested;
  ImageSource* source = nullptr;
  int32_t dataEnd = 0;  // the source's DataEnd; 0 or less: unknown
  std::unique_ptr<uint8_t[]> cache;
  int32_t cacheSize = 0;
  int32_t cacheStart = 0;
  Window window = Window::Empty;
};

}  // namespace tarnwick
