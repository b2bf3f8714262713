/*
 * Builds a test archive through libarchive: the kind picks the format, the output file is opened,
 * each pair becomes one regular-file entry, and the close finishes the archive. A failed step
 * returns false at once and the owning pointer frees the writer, so an unfinished file can remain
 * at the path.
 */
#include <archive.h>
#include <archive_entry.h>

#include <memory>

#include "support/archive_fixture.h"

namespace tarnwick::test {
namespace {

struct ArchiveCloser {
  void operator()(archive* writer) const { archive_write_free(writer); }
};

}  // namespace

bool WriteArchive(const std::string& path, ArchiveKind kind,
                  const std::vector<std::pair<std::string, std::string>>& files) {
  std::unique_ptr<archive, ArchiveCloser> writer(archive_write_new());
  int status = ARCHIVE_OK;
  switch (kind) {
    case ArchiveKind::Zip:
      status = archive_write_set_format_zip(writer.get());
      break;
    case ArchiveKind::SevenZip:
      status = archive_write_set_format_7zip(writer.get());
      break;
    case ArchiveKind::Gzip:
      // Raw stores an entry's bytes without a name or header, so with the gzip filter the result
      // is a plain gzip stream.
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
  for (const auto& [name, bytes] : files) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    // Set before the header goes out, as libarchive takes no more data than the entry declares.
    archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
    const bool written = archive_write_header(writer.get(), entry) == ARCHIVE_OK &&
                         archive_write_data(writer.get(), bytes.data(), bytes.size()) ==
                             static_cast<la_ssize_t>(bytes.size());
    archive_entry_free(entry);
    if (!written) {
      return false;
    }
  }
  // Closed explicitly because the archive's trailing records are written here and the deleter
  // drops the status.
  return archive_write_close(writer.get()) == ARCHIVE_OK;
}

}  // namespace tarnwick::test
