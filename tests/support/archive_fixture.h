// Test archives of a rom: zip, 7z or gzip written with libarchive, large files streamed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick::test {

enum class ArchiveKind { Zip, SevenZip, Gzip };

// One file of an archive: `bytes`, then `zeros` zero bytes, streamed into the
// archive rather than held, so that a large file costs no memory.
struct ArchiveFile {
  std::string name;
  std::string bytes;
  int64_t zeros = 0;
};

// Writes `files` into an archive of `kind` at `path` with libarchive; gzip
// takes the first file alone. A 7z is compressed with `sevenZipCompression`
// ("deflate", "lzma1", ...) when it is given, else with libarchive's default.
// Linux only.
bool WriteArchive(const std::string& path, ArchiveKind kind, const std::vector<ArchiveFile>& files,
                  const char* sevenZipCompression = nullptr);

// Writes a 7z of one stored file that has no name, as 7-Zip makes of its
// standard input; libarchive writes a name for every entry.
bool WriteNamelessSevenZip(const std::string& path, const std::string& bytes);

}  // namespace tarnwick::test
