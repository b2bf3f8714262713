#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tarnwick::test {

enum class ArchiveKind { Zip, SevenZip, Gzip };

// Writes `files` (name, bytes) into an archive of `kind` at `path` with
// libarchive; gzip takes the first file alone. Linux only.
bool WriteArchive(const std::string& path, ArchiveKind kind,
                  const std::vector<std::pair<std::string, std::string>>& files);

}  // namespace tarnwick::test
