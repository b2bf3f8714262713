// A rom file named from outside the window (its command line, a drop) looked at before it is
// chosen.
#pragma once

#include <string>

namespace tarnwick {

// What a look at a rom file named by the user found.
struct RomFileCheck {
  // The file as a full path, as "N64 Rom Name" keeps it.
  std::string path;
  // Why it cannot be the rom, as the end of a sentence that starts with the
  // path ("does not exist", "is a folder, not a rom file"); empty when it can.
  std::string problem;
};

// Looks at `path` (relative to the current folder, or full): a rom must be
// a regular file that can be read and holds bytes. Whether they are a rom's
// is told by the start, which reads them.
RomFileCheck CheckRomFile(const std::string& path);

// The folder that holds `path`, ending in its separator; empty when the path
// names no folder.
std::string FolderOfFile(const std::string& path);

}  // namespace tarnwick
