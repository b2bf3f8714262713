// The rom library: the roms below a folder with their header's facts, rescanned when a folder
// changes.
#include "control/rom_library.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <string_view>
#include <utility>

#include "control/formatted_text.h"
#include "log/printable_text.h"
#include "platform/folder_listing.h"
#include "platform/local_system.h"
#include "platform/positioned_file.h"
#include "sources/disc_layout.h"
#include "sources/rom_archive.h"
#include "sources/rom_format.h"

namespace tarnwick {

namespace {

using Stamps = std::vector<std::pair<std::string, std::string>>;

// 64-bit FNV-1a: stable across builds, systems and restarts, and spread
// enough that two paths of one folder share a value only by rare chance.
constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
constexpr uint64_t kFnvPrime = 0x100000001b3ULL;

uint64_t Fnv1a(uint64_t hash, std::string_view bytes) {
  for (const char byte : bytes) {
    hash ^= static_cast<uint8_t>(byte);
    hash *= kFnvPrime;
  }
  return hash;
}

std::string Hex(uint64_t value) {
  return FormattedText("%016llx", static_cast<unsigned long long>(value));
}

// Names that say a file is a rom or an archive of one. Files of other names
// are listed only when they start with a rom's magic: pictures, notes and
// saves stay out, and so do zips of other kinds (a .docx or an .epub is one).
enum class NameKind { Rom, Archive, Other };

NameKind KindOfName(const std::string& name) {
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  auto endsWith = [&lower](std::string_view end) {
    return lower.size() > end.size() &&
           lower.compare(lower.size() - end.size(), end.size(), end) == 0;
  };
  for (const char* end : {".z64", ".v64", ".n64", ".rom", ".bin"}) {
    if (endsWith(end)) {
      return NameKind::Rom;
    }
  }
  for (const char* end : {".zip", ".7z", ".gz"}) {
    if (endsWith(end)) {
      return NameKind::Archive;
    }
  }
  return NameKind::Other;
}

// The region that the game code's last letter names.
const char* RegionName(char letter) {
  switch (letter) {
    case 'A':
      return "Asia";
    case 'B':
      return "Brazil";
    case 'C':
      return "China";
    case 'D':
      return "Germany";
    case 'E':
      return "USA";
    case 'F':
      return "France";
    case 'H':
      return "Netherlands";
    case 'I':
      return "Italy";
    case 'J':
      return "Japan";
    case 'K':
      return "Korea";
    case 'N':
      return "Canada";
    case 'P':
    case 'X':
    case 'Y':
      return "Europe";
    case 'S':
      return "Spain";
    case 'U':
      return "Australia";
    case 'W':
      return "Scandinavia";
    default:
      return "unknown";
  }
}

// The game code's four bytes stand at 0x3B..0x3E of the big-endian header.
constexpr size_t kGameCodeOffset = 0x3B;
constexpr size_t kGameCodeSize = 4;

// The facts of a rom of `order` whose first `count` bytes as held are `held`.
void DescribeRom(const uint8_t* held, size_t count, RomByteOrder order, RomEntry* entry) {
  uint8_t header[kRomHeaderSize];
  BigEndianHeader(held, count, order, header);
  entry->byteOrder = RomByteOrderName(order);
  const std::string title = RomTitle(header);
  entry->title = title.substr(std::min(title.size(), title.find_first_not_of(' ')));
  std::string code;
  bool blank = true;
  for (size_t index = kGameCodeOffset; index < kGameCodeOffset + kGameCodeSize; ++index) {
    const uint8_t byte = header[index];
    blank = blank && (byte == 0 || byte == ' ');
    code += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?';
  }
  // Homebrew often leaves the code zero: no code, no region.
  entry->gameCode = blank ? std::string() : code;
  entry->region = blank ? "unknown" : RegionName(code.back());
}

std::string NotRomReason(const uint8_t* held, size_t count) {
  if (count < 4) {
    return FormattedText("not a Nintendo 64 rom: it holds only %d bytes", static_cast<int>(count));
  }
  return FormattedText(
      "not a Nintendo 64 rom: it starts with %02X %02X %02X %02X, where a rom starts with "
      "80 37 12 40 in one of its byte orders",
      held[0], held[1], held[2], held[3]);
}

std::string TooBigReason(int64_t size) {
  return FormattedText(
      "too big: %lld bytes, where the disc's rom window holds %d bytes (32 MiB) at most",
      static_cast<long long>(size), static_cast<int>(RomWindowSize));
}

// The rom of the archive at `path`, of `kind`, unpacked to tell its facts.
void DescribeArchive(const std::string& path, RomFileKind kind, RomEntry* entry) {
  const char* kindName = RomFileKindName(kind);
  entry->archive = kindName;
  if (!CanUnpackArchives()) {
    entry->refused = FormattedText(
        "a %s archive, which this build cannot unpack: unpack the rom from it", kindName);
    return;
  }
  UnpackedRom rom;
  const UnpackResult result = UnpackRom(path.c_str(), RomWindowSize, &rom);
  const std::string entryName = PrintableText(rom.entryName);
  switch (result) {
    case UnpackResult::Unpacked:
      break;
    case UnpackResult::TooBig:
      entry->size = rom.entrySize >= 0 ? rom.entrySize : 0;
      entry->refused =
          rom.entrySize >= 0
              ? FormattedText(
                    "too big: \"%s\" in the %s archive holds %lld bytes, where the disc's rom "
                    "window holds %d bytes (32 MiB) at most",
                    entryName.c_str(), kindName, static_cast<long long>(rom.entrySize),
                    static_cast<int>(RomWindowSize))
              : FormattedText(
                    "too big: \"%s\" in the %s archive holds more than the %d bytes (32 MiB) "
                    "of the disc's rom window",
                    entryName.c_str(), kindName, static_cast<int>(RomWindowSize));
      return;
    case UnpackResult::NoRom:
      entry->refused = FormattedText(
          "the %s archive holds no Nintendo 64 rom (no file starting with 80 37 12 40 in any "
          "byte order, and not one file alone)",
          kindName);
      return;
    case UnpackResult::SeveralRoms:
      entry->refused =
          FormattedText("the %s archive holds several roms (%s): unpack the one to serve", kindName,
                        PrintableText(rom.detail).c_str());
      return;
    case UnpackResult::Unsupported:
      entry->refused = FormattedText(
          "a %s archive, which this build cannot unpack: unpack the rom from it", kindName);
      return;
    default:
      entry->refused = FormattedText("the %s archive cannot be unpacked: %s", kindName,
                                     PrintableText(rom.detail).c_str());
      return;
  }
  entry->size = static_cast<int64_t>(rom.bytes.size());
  const std::string named =
      entryName.empty() ? std::string("its one file") : "\"" + entryName + "\"";
  if (rom.bytes.empty()) {
    entry->refused =
        FormattedText("%s in the %s archive is empty (0 bytes)", named.c_str(), kindName);
    return;
  }
  const RomByteOrder order = DetectRomByteOrder(rom.bytes.data(), rom.bytes.size());
  if (order == RomByteOrder::Unknown) {
    entry->byteOrder = RomByteOrderName(order);
    entry->refused = FormattedText("%s in the %s archive is %s", named.c_str(), kindName,
                                   NotRomReason(rom.bytes.data(), rom.bytes.size()).c_str());
    return;
  }
  DescribeRom(rom.bytes.data(), rom.bytes.size(), order, entry);
}

// A folder's entries that a scan looks at, in name order: hidden ones
// (".git", the "._" files that macOS leaves beside copies) are passed over.
std::vector<FolderEntry> Visible(std::vector<FolderEntry> entries) {
  entries.erase(std::remove_if(entries.begin(), entries.end(),
                               [](const FolderEntry& entry) {
                                 return entry.name.empty() || entry.name[0] == '.';
                               }),
                entries.end());
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return entries;
}

// What tells a change of a folder that a scan looked at: each entry's name
// and kind, and a file's size and modification time. A subfolder counts by
// its name only, as its own stamp covers what is in it. Nothing is opened.
std::string StampOf(const std::vector<FolderEntry>& visible) {
  uint64_t hash = kFnvOffset;
  for (const FolderEntry& entry : visible) {
    hash = Fnv1a(hash, entry.name);
    std::string facts = FormattedText("|%d%d", static_cast<int>(entry.kind), entry.link ? 1 : 0);
    if (entry.kind != FileKind::Folder) {
      facts += FormattedText("|%lld|%lld", static_cast<long long>(entry.size),
                             static_cast<long long>(entry.modified));
    }
    hash = Fnv1a(hash, facts + "/");
  }
  return std::to_string(visible.size()) + " entries, " + Hex(hash);
}

// The stamp of `folder` as it is now, with its visible entries; why it
// cannot be listed in `error` (and as its stamp), so that a folder that
// becomes readable counts as a change.
std::string CurrentStamp(const std::string& folder, std::vector<FolderEntry>* visible,
                         std::string* error) {
  std::vector<FolderEntry> entries;
  if (!ListFolder(folder, &entries, error)) {
    visible->clear();
    return "unreadable: " + *error;
  }
  error->clear();
  *visible = Visible(std::move(entries));
  return StampOf(*visible);
}

std::string Joined(const std::string& folder, const std::string& name) {
  if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) {
    return folder + name;
  }
  return folder + "/" + name;
}

// One scan of a folder into a new listing, with the stamps of the folders it
// looked at.
class Scan {
 public:
  // `earlier`, when given, holds the entries of the last scan by FactsKey:
  // a file whose key is there is taken from it unread.
  Scan(const std::string& folder, RomLibraryLimits scanLimits,
       const std::map<std::string, RomEntry>* earlier)
      : limits(scanLimits), reuse(earlier) {
    listing.folder = folder;
  }

  void Run() {
    if (listing.folder.empty()) {
      return;
    }
    std::vector<FolderEntry> visible;
    std::string error;
    stamps.emplace_back(listing.folder, CurrentStamp(listing.folder, &visible, &error));
    if (!error.empty()) {
      listing.problem = FormattedText(
          "The rom folder %s cannot be read (%s); set \"Rom Folder\" to a folder of roms",
          PrintableText(listing.folder).c_str(), error.c_str());
      return;
    }
    Walk(listing.folder, std::string(), 0, visible);
    std::sort(listing.entries.begin(), listing.entries.end(),
              [](const RomEntry& a, const RomEntry& b) { return a.fileName < b.fileName; });
  }

  RomListing listing;
  Stamps stamps;
  std::map<std::string, RomEntry> facts;  // the entries listed, by FactsKey

 private:
  // A file's name below the folder, size and modification time: while they
  // stay, so do its facts, and an archive need not be unpacked again.
  static std::string FactsKey(const std::string& relative, const FolderEntry& item) {
    return relative + '\n' + std::to_string(item.size) + '\n' + std::to_string(item.modified);
  }

  void Walk(const std::string& folder, const std::string& prefix, int32_t level,
            const std::vector<FolderEntry>& visible) {
    for (const FolderEntry& item : visible) {
      if (full && listing.truncated) {
        return;
      }
      const std::string path = Joined(folder, item.name);
      if (item.kind == FileKind::Folder) {
        // A linked folder may lead out of the folder or back up into it
        // (a loop): only the folder's own subfolders are walked.
        if (item.link) {
          continue;
        }
        if (level >= limits.depth) {
          listing.truncated = true;
          continue;
        }
        // A subfolder that cannot be listed holds nothing to list; its
        // stamp tells when it can be.
        std::vector<FolderEntry> inner;
        std::string error;
        stamps.emplace_back(path, CurrentStamp(path, &inner, &error));
        Walk(path, prefix + item.name + "/", level + 1, inner);
      } else if (item.kind == FileKind::Regular) {
        // Links to files are followed: a rom kept elsewhere is served as well.
        const std::string key = FactsKey(prefix + item.name, item);
        RomEntry entry;
        const auto known = reuse != nullptr ? reuse->find(key) : facts.end();
        if (reuse != nullptr && known != reuse->end()) {
          entry = known->second;
        } else if (!Examine(path, prefix + item.name, item, &entry)) {
          continue;
        }
        if (full) {
          listing.truncated = true;
          return;
        }
        facts.emplace(key, entry);
        listing.entries.push_back(std::move(entry));
        full = static_cast<int64_t>(listing.entries.size()) >= limits.entries;
      }
      // Devices, pipes and the like are no roms and may block a read.
    }
  }

  // Fills `entry` for the file at `path`; false when the file is left out.
  static bool Examine(const std::string& path, const std::string& relative, const FolderEntry& item,
                      RomEntry* entry) {
    const NameKind nameKind = KindOfName(item.name);
    const bool named = nameKind != NameKind::Other;
    entry->id = Hex(Fnv1a(kFnvOffset, relative));
    entry->fileName = relative;
    entry->path = path;
    PositionedFile file;
    if (!file.Open(path.c_str())) {
      entry->refused =
          FormattedText("cannot be read (%s)", ReadFailureReason(path.c_str()).c_str());
      return named;
    }
    const int64_t size = file.Size();
    uint8_t held[kRomHeaderSize] = {};
    const int64_t count = file.ReadAt(held, 0, static_cast<int64_t>(sizeof held));
    file.Close();
    if (size < 0 || count < 0) {
      entry->refused = "cannot be read (input/output error)";
      return named;
    }
    if (size == 0) {
      entry->refused = "empty (0 bytes)";
      return named;
    }
    const auto heldCount = static_cast<size_t>(count);
    const RomFileKind kind = DetectRomFileKind(held, heldCount);
    if (kind == RomFileKind::Zip || kind == RomFileKind::SevenZip || kind == RomFileKind::Gzip) {
      if (!named) {
        return false;
      }
      DescribeArchive(path, kind, entry);
      return true;
    }
    const RomByteOrder order = DetectRomByteOrder(held, heldCount);
    if (order == RomByteOrder::Unknown) {
      entry->byteOrder = RomByteOrderName(order);
      entry->size = size;
      entry->refused = NotRomReason(held, heldCount);
      return named;
    }
    entry->size = size;
    DescribeRom(held, heldCount, order, entry);
    if (size > RomWindowSize) {
      entry->refused = TooBigReason(size);
    }
    return true;
  }

  const RomLibraryLimits limits;
  const std::map<std::string, RomEntry>* const reuse;
  // The count bound is reached: one more file to list truncates the listing.
  bool full = false;
};

bool SameEntry(const RomEntry& a, const RomEntry& b) {
  return a.id == b.id && a.fileName == b.fileName && a.path == b.path && a.title == b.title &&
         a.byteOrder == b.byteOrder && a.gameCode == b.gameCode && a.region == b.region &&
         a.size == b.size && a.archive == b.archive && a.refused == b.refused;
}

bool SameListing(const RomListing& a, const RomListing& b) {
  return a.folder == b.folder && a.problem == b.problem && a.truncated == b.truncated &&
         std::equal(a.entries.begin(), a.entries.end(), b.entries.begin(), b.entries.end(),
                    SameEntry);
}

}  // namespace

RomLibrary::RomLibrary(RomLibraryLimits libraryLimits) : limits(libraryLimits) {}

void RomLibrary::SetFolder(const std::string& folder) {
  std::lock_guard<std::mutex> scanning(scanMutex);
  Scan scan(folder, limits, nullptr);
  scan.Run();
  Take(std::move(scan.listing), std::move(scan.stamps), std::move(scan.facts));
}

void RomLibrary::Refresh(bool force) {
  std::lock_guard<std::mutex> scanning(scanMutex);
  std::string folder;
  Stamps known;
  {
    std::lock_guard<std::mutex> lock(mutex);
    folder = listing.folder;
    known = stamps;
  }
  if (folder.empty()) {
    return;
  }
  if (!force) {
    std::vector<FolderEntry> visible;
    std::string error;
    const bool changed =
        std::any_of(known.begin(), known.end(), [&visible, &error](const auto& stamp) {
          return CurrentStamp(stamp.first, &visible, &error) != stamp.second;
        });
    if (!changed) {
      return;
    }
  }
  // A forced scan reads every file again; one for a change only the changed.
  Scan scan(folder, limits, force ? nullptr : &facts);
  scan.Run();
  Take(std::move(scan.listing), std::move(scan.stamps), std::move(scan.facts));
}

void RomLibrary::Take(RomListing scanned, Stamps scannedStamps,
                      std::map<std::string, RomEntry> scannedFacts) {
  std::lock_guard<std::mutex> lock(mutex);
  scanned.generation = listing.generation + (SameListing(listing, scanned) ? 0 : 1);
  listing = std::move(scanned);
  stamps = std::move(scannedStamps);
  facts = std::move(scannedFacts);
}

RomListing RomLibrary::Listing() const {
  std::lock_guard<std::mutex> lock(mutex);
  return listing;
}

bool RomLibrary::Find(const std::string& id, RomEntry* entry) const {
  if (entry == nullptr || id.empty()) {
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex);
  for (const RomEntry& candidate : listing.entries) {
    if (candidate.id == id) {
      *entry = candidate;
      return true;
    }
  }
  return false;
}

bool RomLibrary::FindPath(const std::string& path, RomEntry* entry) const {
  if (entry == nullptr || path.empty()) {
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex);
  for (const RomEntry& candidate : listing.entries) {
    if (candidate.path == path) {
      *entry = candidate;
      return true;
    }
  }
  return false;
}

}  // namespace tarnwick
