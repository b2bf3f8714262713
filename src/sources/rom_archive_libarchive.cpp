// Archives through libarchive. Its calls stay in this file.
#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>

#include "sources/rom_archive.h"
#include "sources/rom_format.h"

namespace tarnwick {
namespace {

struct ArchiveCloser {
  void operator()(archive* reader) const { archive_read_free(reader); }
};

// How reading an entry's data ended.
enum class EntryEnd { Whole, PastLimit, Failed, Stopped };

bool StopAsked(const std::atomic<bool>* stop) {
  return stop != nullptr && stop->load();
}

// Reads the entry's data after the `already` bytes read of it, up to one byte
// past `limit` in all, so that a bigger entry shows; into `kept` when given,
// else nowhere. The stop is looked at before every piece.
EntryEnd ReadRest(archive* reader, int64_t limit, int64_t already, std::vector<uint8_t>* kept,
                  const std::atomic<bool>* stop) {
  uint8_t chunk[1 << 16];
  for (int64_t total = already; total <= limit;) {
    if (StopAsked(stop)) {
      return EntryEnd::Stopped;
    }
    const int64_t wanted = std::min<int64_t>(sizeof chunk, limit + 1 - total);
    const la_ssize_t count = archive_read_data(reader, chunk, static_cast<size_t>(wanted));
    if (count < 0) {
      return EntryEnd::Failed;
    }
    if (count == 0) {
      return EntryEnd::Whole;
    }
    total += count;
    if (kept != nullptr) {
      kept->insert(kept->end(), chunk, chunk + count);
    }
  }
  return EntryEnd::PastLimit;
}

std::string ErrorText(archive* reader) {
  const char* text = archive_error_string(reader);
  return text != nullptr ? text : "the archive library gave no reason";
}

}  // namespace

bool CanUnpackArchives() {
  return true;
}

UnpackResult UnpackRom(const char* path, int64_t limit, UnpackedRom* rom,
                       const std::atomic<bool>* stop) {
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
  if (StopAsked(stop)) {
    return UnpackResult::Stopped;
  }
  if (archive_read_open_filename(reader.get(), path, 1 << 16) != ARCHIVE_OK) {
    rom->detail = ErrorText(reader.get());
    return UnpackResult::Unreadable;
  }

  // A rom's entry may have no name (an archive made from a stream), so
  // whether one was found is kept apart from its name.
  bool haveRom = false;
  std::vector<uint8_t> found;
  std::string foundName;
  std::vector<uint8_t> plain;  // the first regular file without a rom's magic
  std::string plainName;
  int32_t plainCount = 0;
  int64_t plainSize = -1;
  bool plainTooBig = false;
  archive_entry* entry = nullptr;
  for (;;) {
    if (StopAsked(stop)) {
      return UnpackResult::Stopped;
    }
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
    uint8_t magic[4] = {};
    const la_ssize_t head = archive_read_data(reader.get(), magic, sizeof magic);
    if (head < 0) {
      rom->detail = ErrorText(reader.get());
      return UnpackResult::Unreadable;
    }
    const bool isRom =
        DetectRomByteOrder(magic, static_cast<size_t>(head)) != RomByteOrder::Unknown;
    if (isRom && haveRom) {
      rom->detail = "\"" + foundName + "\" and \"" + entryName + "\"";
      return UnpackResult::SeveralRoms;
    }
    if (!isRom && ++plainCount > 1) {
      // Two plain files: neither is the one regular file any more.
      plain.clear();
    }
    // Only a rom, or the first plain file while no rom is known, can be the
    // answer; the others are read through to reach the next entry, never held.
    const bool candidate = isRom || (!haveRom && plainCount == 1);
    std::vector<uint8_t> bytes(magic, magic + head);
    const EntryEnd end = ReadRest(reader.get(), limit, head, candidate ? &bytes : nullptr, stop);
    if (end == EntryEnd::Stopped) {
      return UnpackResult::Stopped;
    }
    if (end == EntryEnd::Failed) {
      rom->detail = ErrorText(reader.get());
      return UnpackResult::Unreadable;
    }
    if (end == EntryEnd::PastLimit) {
      if (isRom) {
        rom->entryName = entryName;
        rom->entrySize = size;
        return UnpackResult::TooBig;
      }
      // No rom is this big, and reading past it would unpack all of it: the
      // answer is the rom found before it, or this file's size when it is
      // the only file seen.
      if (candidate) {
        plainName = entryName;
        plainSize = size;
        plainTooBig = true;
      }
      break;
    }
    if (isRom) {
      haveRom = true;
      found = std::move(bytes);
      foundName = entryName;
    } else if (candidate) {
      plain = std::move(bytes);
      plainName = entryName;
    }
  }
  if (haveRom) {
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
