// Reading a small file that must stay readable by its owner alone, such as a secret token.
#pragma once

#include <cstddef>
#include <string>

namespace tarnwick {

// What ReadPrivateFile found.
enum class PrivateRead {
  Read,     // the file's bytes are in `bytes`
  Missing,  // no file by that name
  Failed,   // there but not readable as a small regular file; the reason in `error`
};

// Reads the regular file `path` of at most `limit` bytes, never following a
// symbolic link. On Linux a file that its group or others may read or write
// is made the owner's alone (0600) through the descriptor read, and
// `tightened` (when not null) says so; on Windows the file keeps its access
// list and `tightened` stays false.
PrivateRead ReadPrivateFile(const char* path, size_t limit, std::string* bytes, bool* tightened,
                            std::string* error);

}  // namespace tarnwick
