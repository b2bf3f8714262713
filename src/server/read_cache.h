// ReadCache: the source being served, an optional cache of one window of it, and its read-ahead.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace tarnwick {

class ImageSource;
class ServerCounters;

// What a block read put into its buffer.
enum class BlockRead {
  Ready,       // the block's bytes (zeros where the disc has none)
  Unreadable,  // the source failed: nothing that may be sent
  OutOfReach,  // an offset the source cannot be asked for: nothing that may be sent
  Stopped,     // a stop came before the read: nothing that may be sent
};

// The server's view of its disc: the source being served and an optional read
// cache, one buffer of "Cache" bytes allocated once (the most it ever holds)
// that holds one contiguous window of the disc, from its start up to as much
// as has been read, which may be less than the buffer.
//
// A read request's blocks that the window lacks are read in runs, one source
// read for the request's own bytes from the block on, at most one piece
// (1 MiB, or the buffer) so that a stop is looked at in between; a run that
// starts where the window ends and fits the buffer extends it, any other
// moves the window to start at the run. Without a cache a run is read into
// the handler's staging room (one burst's blocks). A run the source fails is
// read again block by block: only the blocks that fail are left out, and the
// blocks of that run are read one by one until a run elsewhere reads.
//
// After a request the handler reads ahead past its end, in pieces, as the
// kernel's on-demand read-ahead does: a request that starts where the last
// one ended doubles the read-ahead amount, up to the buffer; any other starts
// it again at the request's own length. The read-ahead is read once less
// than half of it is left in the window past the request's end, so that a
// long sequential read moves the window about once per buffer.
//
// Bytes the source does not have (past the end of a short read, past a disc
// of known size) read as zeros. Offsets that the source cannot be asked for
// (negative ones, and those past 2 GiB unless the disc is known to end
// before) are out of reach: never answered with zeros, as an image may hold
// bytes there. Bytes of a failed read are never handed out.
class ReadCache {
 public:
  // Told of every read that moves the window, as it begins, so that whoever
  // logs can mark it.
  class FillListener {
   public:
    virtual void FillBegins(int32_t offset) = 0;

   protected:
    ~FillListener() = default;
  };

  // A piece of read-ahead reads this much at most, and a run of a request's
  // blocks too.
  static constexpr int32_t kPiece = 1 << 20;

  // `stopRequested` is the server's: reads look at it before they begin.
  ReadCache(ServerCounters& counters, const std::atomic<bool>& stopRequested);

  // The listener of the fills from here on; none to tell no one.
  void ReportFillsTo(FillListener* listener) { fillListener = listener; }
  // Where runs are read when the cache lacks room for them (no cache, or a
  // block read by itself): `size` bytes, whole blocks, not owned. Whoever
  // gathers blocks pointing there sends them before a block that
  // ReadsSource.
  void StageIn(uint8_t* room, int32_t size);

  // Allocates `size` bytes (0: no cache), holding nothing yet; false when the
  // memory is not there.
  bool Allocate(int32_t size);
  void Release();
  // Takes `newSource`, open, and where its bytes end.
  void SetSource(ImageSource* newSource);
  ImageSource* Source() const { return source; }
  int32_t Size() const { return cacheSize; }
  int32_t WindowStart() const { return cacheStart; }
  // How many bytes from WindowStart the window holds.
  int32_t WindowLength() const { return held; }
  // Whether there is a cache that holds nothing.
  bool HoldsNothing() const { return cacheSize > 0 && held == 0; }

  // Moves the window to start at `offset` and reads one piece there (the
  // first fill, before any request). False when a stop came first.
  bool FillCache(int32_t offset);
  bool IsCached(int64_t offset, int64_t length) const;
  const uint8_t* CacheAddress(int64_t offset) const;

  // A read request of `servedLength` bytes at `offset` begins: sets the
  // read-ahead amount, and where the request ends.
  void BeginRequest(int64_t offset, int32_t servedLength);
  // A resend's block: the `length` disc bytes at `offset` put into `out`,
  // from the window when it holds them, else straight from the source; the
  // window stays as it is.
  BlockRead ReadBlock(uint8_t* out, int64_t offset, int32_t length);
  // A block of the request begun last, without a copy: `*bytes` points into
  // the window or the staging room. Blocks the window lacks are read from
  // here to the request's end in a run. What `*bytes` shows stays until the
  // next block that ReadsSource.
  BlockRead ReadRequestBlock(int64_t offset, int32_t length, const uint8_t** bytes);
  // Whether the request's block at `offset` is read from the source (which
  // may move the window) rather than found in the window or staging room.
  bool ReadsSource(int64_t offset, int32_t length) const;
  // Reads the next piece of read-ahead past the request begun last, once its
  // blocks and End have gone; false when nothing is left to read. Whoever
  // calls it looks for a stop or a newer request in between.
  bool ReadAheadPiece();
  // How much of a read request of `roundedLength` bytes (0 or more) is
  // served: no more than the source's bytes rounded up to a block, since the
  // rest could only be zeros; all of it when the source does not know its
  // end.
  int32_t ServedLength(int32_t roundedLength) const;

 private:
  // The source's own result: -1 when it failed the read.
  int32_t ReadSource(uint8_t* out, int64_t offset, int32_t length);
  int64_t WindowEnd() const { return int64_t{cacheStart} + held; }
  // Starts the window at `offset`, holding nothing yet, and tells of it.
  void MoveWindow(int64_t offset);
  // Where a run from `offset` ends: the request's end, a piece, the disc's
  // reach, the start of the suspect run.
  int64_t RunEnd(int64_t offset, int32_t room) const;
  bool Suspect(int64_t offset, int32_t length) const;
  // Whether a block at `offset` lies past a disc that ends before the
  // offsets that the source reaches do: zeros then.
  bool PastTheDisc(int64_t offset) const;

  ServerCounters& counters;
  FillListener* fillListener = nullptr;
  const std::atomic<bool>& stopRequested;
  ImageSource* source = nullptr;
  int32_t dataEnd = 0;  // the source's DataEnd; 0 or less: unknown
  std::unique_ptr<uint8_t[]> cache;
  int32_t cacheSize = 0;
  int32_t cacheStart = 0;
  int32_t held = 0;  // bytes of the window read, from cacheStart on
  // The staging room and the disc bytes it holds.
  uint8_t* staging = nullptr;
  int32_t stagingSize = 0;
  int64_t stagedStart = 0;
  int32_t staged = 0;
  // The last run the source failed: its blocks are read one by one.
  int64_t suspectStart = 0;
  int64_t suspectEnd = 0;
  // The read-ahead: the request begun last, where the one before it ended,
  // the amount, and where the read-ahead in progress stops.
  int64_t requestEnd = 0;
  int64_t lastEnd = -1;
  int32_t readAhead = 0;
  int64_t readAheadEnd = 0;
};

}  // namespace tarnwick
