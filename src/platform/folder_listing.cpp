// Folder listings on Linux: readdir, with each entry's data from fstatat.
#include "platform/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace tarnwick {

namespace {

// Walks a folder with readdir and turns its names into FolderEntry values, which Describe fills
// from a stat made relative to the open folder. A link is looked at twice: first itself, to set
// the link flag, then its target, for kind, size and time. An entry whose own stat fails is
// skipped, while a readdir error gives false and leaves the entries gathered so far in the list.
void SetError(std::string* error, int number) {
  if (error != nullptr) {
    *error = std::strerror(number);
  }
}

void Describe(const struct stat& status, FolderEntry* entry) {
  if (S_ISREG(status.st_mode)) {
    entry->kind = FileKind::Regular;
    entry->size = static_cast<int64_t>(status.st_size);
  } else if (S_ISDIR(status.st_mode)) {
    entry->kind = FileKind::Folder;
  } else {
    entry->kind = FileKind::Other;
  }
  // Nanoseconds since the epoch: 2 s and 5 ns give 2000000005.
  entry->modified = static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 +
                    static_cast<int64_t>(status.st_mtim.tv_nsec);
}

}  // namespace

bool ListFolder(const std::string& folder, std::vector<FolderEntry>* entries, std::string* error) {
  if (entries == nullptr) {
    SetError(error, EINVAL);
    return false;
  }
  entries->clear();
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) {
    SetError(error, errno);
    return false;
  }
  const int descriptor = dirfd(listing);
  bool complete = true;
  while (true) {
    // readdir returns null both at the end and on an error, and only an error sets errno, so a
    // value left by an earlier fstatat must be cleared first.
    errno = 0;
    const struct dirent* found = readdir(listing);
    if (found == nullptr) {
      if (errno != 0) {
        SetError(error, errno);
        complete = false;
      }
      break;
    }
    if (std::strcmp(found->d_name, ".") == 0 || std::strcmp(found->d_name, "..") == 0) {
      continue;
    }
    FolderEntry entry;
    entry.name = found->d_name;
    struct stat status {};
    if (fstatat(descriptor, found->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
      // Gone since readdir named it.
      continue;
    }
    if (S_ISLNK(status.st_mode)) {
      entry.link = true;
      struct stat target {};
      // A link that leads nowhere fails here and is still listed, with its defaults.
      if (fstatat(descriptor, found->d_name, &target, 0) == 0) {
        Describe(target, &entry);
      }
    } else {
      Describe(status, &entry);
    }
    entries->push_back(std::move(entry));
  }
  closedir(listing);
  return complete;
}

}  // namespace tarnwick
