// The test archives written with libarchive, and a 7z whose headers are written by hand.
#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>

#include "support/archive_fixture.h"
#include "support/crc32.h"

namespace tarnwick::test {
namespace {

struct ArchiveCloser {
  void operator()(archive* writer) const { archive_write_free(writer); }
};

// Writes `count` zero bytes as the current entry's data.
bool WriteZeros(archive* writer, int64_t count) {
  const std::string zeros(1 << 20, '\0');
  for (int64_t left = count; left > 0;) {
    const auto piece = static_cast<size_t>(std::min<int64_t>(left, zeros.size()));
    if (archive_write_data(writer, zeros.data(), piece) != static_cast<la_ssize_t>(piece)) {
      return false;
    }
    left -= static_cast<int64_t>(piece);
  }
  return true;
}

// 7z's variable-length NUMBER: a first byte whose leading one bits count the
// little-endian bytes that follow.
void PutNumber(std::string* out, uint64_t value) {
  int extra = 0;
  while (extra < 8 && value >= (uint64_t{1} << (7 * (extra + 1)))) {
    ++extra;
  }
  const auto mask = static_cast<uint8_t>(0xFF00u >> extra);
  const uint64_t high = extra < 8 ? value >> (8 * extra) : 0;
  out->push_back(static_cast<char>(mask | high));
  for (int index = 0; index < extra; ++index) {
    out->push_back(static_cast<char>((value >> (8 * index)) & 0xFF));
  }
}

void PutLittle(std::string* out, uint64_t value, int size) {
  for (int index = 0; index < size; ++index) {
    out->push_back(static_cast<char>((value >> (8 * index)) & 0xFF));
  }
}

}  // namespace

bool WriteNamelessSevenZip(const std::string& path, const std::string& bytes) {
  // The header: one pack stream, one folder with the copy coder, one file
  // with no properties at all (so no name).
  std::string header = {0x01, 0x04, 0x06};
  PutNumber(&header, 0);  // the pack stream starts right after the signature header
  PutNumber(&header, 1);
  header.push_back(0x09);
  PutNumber(&header, bytes.size());
  header += std::string{0x00, 0x07, 0x0B};
  PutNumber(&header, 1);                                // one folder, stored here
  header += std::string{0x00, 0x01, 0x01, 0x00, 0x0C};  // one coder: copy
  PutNumber(&header, bytes.size());
  header += std::string{0x00, 0x08, 0x00, 0x00, 0x05};
  PutNumber(&header, 1);  // one file
  header += std::string{0x00, 0x00};

  std::string start;
  PutLittle(&start, bytes.size(), 8);  // the header's offset after the signature header
  PutLittle(&start, header.size(), 8);
  PutLittle(&start, Crc32(header), 4);
  std::string archive = {'7', 'z', '\xBC', '\xAF', '\x27', '\x1C', 0x00, 0x04};
  PutLittle(&archive, Crc32(start), 4);
  archive += start + bytes + header;
  std::ofstream out(path, std::ios::binary);
  out << archive;
  return static_cast<bool>(out.flush());
}

bool WriteArchive(const std::string& path, ArchiveKind kind, const std::vector<ArchiveFile>& files,
                  const char* sevenZipCompression) {
  std::unique_ptr<archive, ArchiveCloser> writer(archive_write_new());
  int status = ARCHIVE_OK;
  switch (kind) {
    case ArchiveKind::Zip:
      status = archive_write_set_format_zip(writer.get());
      break;
    case ArchiveKind::SevenZip:
      status = archive_write_set_format_7zip(writer.get());
      if (status == ARCHIVE_OK && sevenZipCompression != nullptr) {
        status = archive_write_set_format_option(writer.get(), "7zip", "compression",
                                                 sevenZipCompression);
      }
      break;
    case ArchiveKind::Gzip:
      status = archive_write_set_format_raw(writer.get());
      if (status == ARCHIVE_OK) {
        status = archive_write_add_filter_gzip(writer.get());
      }
      break;
  }
  if (status != ARCHIVE_OK ||
      archive_write_open_filename(writer.get(), path.c_str()) != ARCHIVE_OK) {
    return false;
  }
  for (const ArchiveFile& file : files) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, file.name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, static_cast<la_int64_t>(file.bytes.size()) + file.zeros);
    const bool written = archive_write_header(writer.get(), entry) == ARCHIVE_OK &&
                         archive_write_data(writer.get(), file.bytes.data(), file.bytes.size()) ==
                             static_cast<la_ssize_t>(file.bytes.size()) &&
                         WriteZeros(writer.get(), file.zeros);
    archive_entry_free(entry);
    if (!written) {
      return false;
    }
  }
  return archive_write_close(writer.get()) == ARCHIVE_OK;
}

}  // namespace tarnwick::test
