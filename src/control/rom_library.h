// RomLibrary: the roms of a folder and its subfolders, each with its header's facts, by an id.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tarnwick {

// How far a scan goes: deeper folders and files past the count are left out,
// and the listing says so.
struct RomLibraryLimits {
  int32_t depth = 4;       // subfolder levels below the folder
  int32_t entries = 2000;  // files listed at most
};

// One file of the library: a rom (plain or the one rom of an archive), or a
// file that is refused, with the reason.
struct RomEntry {
  // The library's own name for the file: lowercase hexadecimal, the same
  // for the same relative path across scans and restarts; never a path.
  std::string id;
  // The path below the folder, with '/' between its parts, for display.
  std::string fileName;
  // The full path that a start opens; never shown to or taken from a client.
  std::string path;
  std::string title;      // the header's title, blanks trimmed
  std::string byteOrder;  // RomByteOrderName of the file (of the archive's rom)
  std::string gameCode;   // the header's four-character game code, e.g. "NSME"
  std::string region;     // the region the code's last letter names, e.g. "USA"
  int64_t size = 0;       // the rom's bytes (unpacked, for an archive)
  std::string archive;    // "zip", "7z", "gzip" for an archived rom; empty otherwise
  // Why the file cannot be served; empty for a rom.
  std::string refused;
};

// The state of one scan.
struct RomListing {
  std::string folder;             // the folder as set; empty: no "Rom Folder"
  std::string problem;            // why the folder could not be read; empty when it could
  bool truncated = false;         // the depth or count bound left files out
  uint64_t generation = 0;        // grows with every scan that found a change
  std::vector<RomEntry> entries;  // sorted by fileName
};

// The roms below one folder. Thread safe: the page's threads list and look
// up while another rescans.
class RomLibrary {
 public:
  explicit RomLibrary(RomLibraryLimits limits = {});

  // Names the folder (empty: none) and scans it at once.
  void SetFolder(const std::string& folder);
  // Scans again when `force`, or when a folder of the last scan changed
  // (its modification time or its entries), else keeps the listing.
  void Refresh(bool force);
  // The listing of the last scan.
  RomListing Listing() const;
  // The entry with `id`; false when no entry has it (an id is never read as
  // a path, so "../x" or "/etc/passwd" finds nothing).
  bool Find(const std::string& id, RomEntry* entry) const;
  // The entry whose full path is `path`, for the program's own use (the rom
  // that "N64 Rom Name" names); false when none is.
  bool FindPath(const std::string& path, RomEntry* entry) const;

 private:
  // Takes a scan's outcome as the library's, its generation grown when the
  // listing changed; under scanMutex.
  void Take(RomListing scanned, std::vector<std::pair<std::string, std::string>> scannedStamps,
            std::map<std::string, RomEntry> scannedFacts);

  // Held by a scan from start to swap, so that scans come one at a time and
  // the last folder set is the one listed; never by Listing or Find.
  std::mutex scanMutex;
  mutable std::mutex mutex;
  const RomLibraryLimits limits;
  RomListing listing;
  // What Refresh compares to tell a change: each scanned folder and its stamp.
  std::vector<std::pair<std::string, std::string>> stamps;
  // The last scan's entries by name below the folder, size and modification
  // time, so that a rescan for a change reads only the files that changed;
  // only scans touch it, under scanMutex.
  std::map<std::string, RomEntry> facts;
};

}  // namespace tarnwick
