// Unpacking the one rom of a zip, 7z or gzip archive, where the build can.
#pragma once

#include <atomic>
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
  Stopped,      // a stop was asked for: the archive was left where it was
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
// regular file, whatever its name (none, for an archive made from a stream).
// Nothing past `limit` bytes is held, and no entry is read further than one
// byte past it: an entry that big ends the scan, since going on would mean
// unpacking all of it (in a solid archive, gibibytes perhaps), and the rom
// found before it, if any, is the answer. `stop`, when given, is looked at
// between every two pieces read, and a set one ends the unpacking at once.
UnpackResult UnpackRom(const char* path, int64_t limit, UnpackedRom* rom,
                       const std::atomic<bool>* stop = nullptr);

}  // namespace tarnwick
