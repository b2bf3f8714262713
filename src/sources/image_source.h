// ImageSource: the interface of every disc source, bytes at signed 32-bit offsets.
#pragma once

#include <cstdint>

namespace tarnwick {

// A disc: bytes at signed 32-bit offsets. Offsets, lengths, sizes and results
// are byte counts; -1 means failure.
//
// A source is used by one thread at a time and holds no lock: it is opened,
// closed and deleted on the window's thread, and read by the server's worker
// while serving. Reads may share a source's scratch buffers, so they must
// never overlap.
class ImageSource {
 public:
  virtual ~ImageSource() = default;

  // True also when already open; the source then stays on what it opened first.
  virtual bool Open(const char* spec) = 0;
  // True when not open; otherwise releases what Open acquired.
  virtual bool Close() = 0;
  // Size of the disc data in bytes, or -1 when not open.
  virtual int32_t GetSize() = 0;
  // What the source holds in bytes, also where that is more than 32-bit
  // offsets reach (a file of 2 GiB and more): GetSize() unless a source
  // holds more than it can serve; -1 when not open or the size is unknown.
  virtual int64_t FullSize();
  // GetSize() / 512, or -1 when not open or the size is unknown.
  virtual int32_t GetBlockCount();
  // Where the bytes that Read can deliver end: every read from here on gives
  // nothing of the source's own. GetSize() unless a source serves more than
  // its size counts; 0 when the source does not know (a drive), -1 when not
  // open.
  virtual int32_t DataEnd();
  // Puts the bytes at disc offset `offset` into `buffer` (room for `length`
  // bytes) and returns how many it put there, 0 to `length`; -1 when not open,
  // on a missing buffer, or a negative offset or length.
  virtual int32_t Read(void* buffer, int32_t offset, int32_t length) = 0;

 protected:
  ImageSource() = default;

  bool isOpen = false;
};

}  // namespace tarnwick
