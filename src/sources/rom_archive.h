#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick {

// How unpacking a rom from an archive ended.
enum class UnpackResult : int32_t {
  Unpacked,
  Unsupported,  // this build unpacks no archives
  Unreadable,   // the archive library refused it; `detail` says why
  NoRom,        // no entry with a rom's magic, and not exactly one regular file
  SeveralRoms,  // `detail` names two of them
  TooBig,       // `entryName`'s entry holds more than the limit; `entrySize` when known, else -1
};

struct UnpackedRom {
  std::vector<uint8_t> bytes;
  std::string entryName;
  int64_t entrySize = -1;
  std::string detail;
};

// Whether this build can unpack archives (zip, 7z, gzip).
bool CanUnpackArchives();

// Unpacks the one rom of the archive at `path` into `rom->bytes`: the one entry
// whose first bytes are a rom's magic in any byte order, or else the one
// regular file. Nothing past `limit` bytes is held.
UnpackResult UnpackRom(const char* path, int64_t limit, UnpackedRom* rom);

}  // namespace tarnwick
