// Archives through libarchive. Its calls stay in this file.
#include <archive.h>
#include <archive_entry.h>

#include <memory>

#include "sources/rom_archive.h"
#include "sources/rom_format.h"

namespace tarnwick {
namespace {

struct ArchiveCloser {
  void operator()(archive* reader) const { archive_read_free(reader); }
};

// Reads the entry's bytes after the `bytes` already held, up to one past
// `limit`, so that a bigger entry shows; false when the library fails.
bool ReadRest(archive* reader, int64_t limit, std::vector<uint8_t>* bytes) {
  uint8_t chunk[1 << 16];
  while (static_cast<int64_t>(bytes->size()) <= limit) {
    const la_ssize_t count = archive_read_data(reader, chunk, sizeof chunk);
    if (count < 0) {
      return false;
    }
    if (count == 0) {
      break;
    }
    bytes->insert(bytes->end(), chunk, chunk + count);
  }
  return true;
}

std::string ErrorText(archive* reader) {
  const char* text = archive_error_string(reader);
  return text != nullptr ? text : "the archive library gave no reason";
}

}  // namespace

bool CanUnpackArchives() {
  return true;
}

UnpackResult UnpackRom(const char* path, int64_t limit, UnpackedRom* rom) {
  std::unique_ptr<archive, ArchiveCloser> reader(archive_read_new());
  if (reader == nullptr || rom == nullptr) {
    return UnpackResult::Unreadable;
  }
  archive_read_support_format_zip(reader.get());
  archive_read_support_format_7zip(reader.get());
  // A gzip stream holds one file (or a tar of them), which the raw format
  // shows as its one entry.
  archive_read_support_format_tar(reader.get());
  archive_read_support_format_raw(reader.get());
  archive_read_support_filter_gzip(reader.get());
  if (archive_read_open_filename(reader.get(), path, 1 << 16) != ARCHIVE_OK) {
    rom->detail = ErrorText(reader.get());
    return UnpackResult::Unreadable;
  }

  std::vector<uint8_t> found;  // the entry with a rom's magic
  std::string foundName;
  std::vector<uint8_t> plain;  // the first regular file without one
  std::string plainName;
  int32_t plainCount = 0;
  int64_t plainSize = -1;
  bool plainTooBig = false;
  archive_entry* entry = nullptr;
  for (;;) {
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) {
      break;
    }
    if (status < ARCHIVE_WARN) {
      rom->detail = ErrorText(reader.get());
      return UnpackResult::Unreadable;
    }
    if (archive_entry_filetype(entry) != AE_IFREG) {
      continue;
    }
    const char* name = archive_entry_pathname(entry);
    // The raw format names its one entry "data".
    const std::string entryName = name != nullptr ? name : "";
    const int64_t size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1;
    std::vector<uint8_t> bytes;
    uint8_t magic[4] = {};
    const la_ssize_t head = archive_read_data(reader.get(), magic, sizeof magic);
    if (head < 0) {
      rom->detail = ErrorText(reader.get());
      return UnpackResult::Unreadable;
    }
    bytes.assign(magic, magic + head);
    const bool isRom =
        DetectRomByteOrder(magic, static_cast<size_t>(head)) != RomByteOrder::Unknown;
    if (isRom && !foundName.empty()) {
      rom->detail = "\"" + foundName + "\" and \"" + entryName + "\"";
      return UnpackResult::SeveralRoms;
    }
    if (!isRom && ++plainCount > 1) {
      // Two plain files: neither is the one regular file any more.
      plain.clear();
      continue;
    }
    if (!ReadRest(reader.get(), limit, &bytes)) {
      rom->detail = ErrorText(reader.get());
      return UnpackResult::Unreadable;
    }
    if (static_cast<int64_t>(bytes.size()) > limit) {
      if (isRom) {
        rom->entryName = entryName;
        rom->entrySize = size;
        return UnpackResult::TooBig;
      }
      // Told only if it proves the one regular file.
      plain.clear();
      plainName = entryName;
      plainSize = size;
      plainTooBig = true;
      continue;
    }
    if (isRom) {
      found = std::move(bytes);
      foundName = entryName;
    } else {
      plain = std::move(bytes);
      plainName = entryName;
    }
  }
  if (!foundName.empty()) {
    rom->bytes = std::move(found);
    rom->entryName = foundName;
    rom->entrySize = static_cast<int64_t>(rom->bytes.size());
    return UnpackResult::Unpacked;
  }
  if (plainCount == 1) {
    if (plainTooBig) {
      rom->entryName = plainName;
      rom->entrySize = plainSize;
      return UnpackResult::TooBig;
    }
    rom->bytes = std::move(plain);
    rom->entryName = plainName;
    rom->entrySize = static_cast<int64_t>(rom->bytes.size());
    return UnpackResult::Unpacked;
  }
  return UnpackResult::NoRom;
}

}  // namespace tarnwick
