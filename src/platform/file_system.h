#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace tarnwick {

// Whole files for readers and writers that must not block, must know a file's
// size before they read it, and must replace a file in one step. Every call
// that fails gives the system's reason as a short English text in `error`
// (when `error` is not null), e.g. "No such file or directory".

// What a path or an open stream names.
enum class FileKind {
  Missing,  // nothing at the path
  Regular,  // a file of bytes
  Folder,
  Other,  // a device, pipe (FIFO), socket or the like: its reads may never end
};

struct FileInfo {
  FileKind kind = FileKind::Missing;
  // Bytes in a regular file; 0 for the other kinds.
  int64_t size = 0;
  // Whether this process may write to it: the file's own permission, or on
  // Windows its read-only attribute. Told by PathInfo only; false when the
  // path names nothing and for streams.
  bool writable = false;
  // Why it may not be written, as the system's error number; 0 when unknown.
  int writeError = 0;
};

// What `path` names, following symbolic links; nothing is opened, so a FIFO
// or a device is never waited on. A path that names nothing gives true with
// kind Missing (and the reason in `error`); false, kind Missing, when the
// system cannot tell (a folder on the way that may not be searched, ...).
bool PathInfo(const char* path, FileInfo* info, std::string* error);
// What the open `stream` is, for a second look after the open.
bool StreamInfo(std::FILE* stream, FileInfo* info, std::string* error);

// Opens `path` for reading in the system's text mode, as fopen "rt" does,
// without waiting: a FIFO with no writer or a device that holds the open does
// not block it. Null on failure.
std::FILE* OpenForReading(const char* path, std::string* error);

// The file that a write to `path` should replace: where a symbolic link leads
// (so the link stays and its file gets the new bytes), else `path` itself.
std::string ReplaceTarget(const char* path);

// Creates a new file beside `path` (in the same folder, so that it can be
// moved over `path` in one step), named `path` with ".tmp-<process>-<n>"
// after it, which no other file has; its name goes to `created`. Opened for
// writing in the system's text mode, as fopen "wt" does. The file has the
// permission bits of `path` when that is a file (Linux). Null on failure.
std::FILE* CreateFileBeside(const char* path, std::string* created, std::string* error);

// Writes the stream's buffered bytes to the file and asks the system to have
// them on the disk before it returns (fsync; _commit on Windows), so that a
// crash after a later replacement cannot leave an empty file.
bool FlushToDisk(std::FILE* stream, std::string* error);

// Puts the file `from` in the place of `to` in one step: `to` names either its
// old file or the whole new one at every moment, never a missing or partly
// written file. `to` may exist or not; `from` is gone afterwards. rename() on
// Linux (then the folder is synced, as far as it can be); MoveFileExA with
// MOVEFILE_REPLACE_EXISTING and MOVEFILE_WRITE_THROUGH on Windows.
bool MoveFileOver(const char* from, const char* to, std::string* error);

}  // namespace tarnwick
