// PositionedFile: a file opened for reading and read at offsets, with no shared position or buffer.
#pragma once

#include <cstdint>

namespace tarnwick {

// A file opened for reading whose every read names its own offset: no stream
// buffer and no file position that reads share, so that sizing and reads at
// different offsets may come in any order and a read fetches only the bytes
// it asks for.
class PositionedFile {
 public:
  PositionedFile() = default;
  ~PositionedFile() { Close(); }
  PositionedFile(const PositionedFile&) = delete;
  PositionedFile& operator=(const PositionedFile&) = delete;

  // Opens `path` for reading; false when it cannot be opened or is a folder.
  // A file already open is closed first.
  bool Open(const char* path);
  void Close();
  bool IsOpen() const { return handle != -1; }
  // The file's size in bytes; -1 when closed or when it has no size that a
  // read at an offset could use (a pipe).
  int64_t Size() const;
  // Up to `length` bytes from `offset` into `buffer`, going on after
  // interrupted and short reads: the count read, short only at the file's
  // end; -1 when closed, on bad arguments, on an I/O error (even after some
  // bytes) and for a file that cannot be read at an offset (a pipe).
  int64_t ReadAt(void* buffer, int64_t offset, int64_t length) const;

 private:
  // A descriptor on Linux, a handle on Windows; -1 when closed.
  intptr_t handle = -1;
  // A plain file on a disk, whose size is what the file system records.
  bool plainFile = false;
};

}  // namespace tarnwick
