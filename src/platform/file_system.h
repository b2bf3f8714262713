// Files and folders for readers that must not block and must know a file's size first.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace tarnwick {

// Whole files for readers that must not block and must know a file's size
// before they read it (the writer that replaces a file in one step is in
// file_replacement.h). Every call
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

// `path` as a full path: one relative to the current folder gets that
// folder in front; an absolute or empty one, or one whose current folder
// cannot be had, comes back as given.
std::string AbsolutePath(const std::string& path);

// The file that a write to `path` should replace: where a symbolic link leads
// (so the link stays and its file gets the new bytes), else `path` itself.
std::string ReplaceTarget(const char* path);

}  // namespace tarnwick
