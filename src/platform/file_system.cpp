// Files and folders on Linux: what a path is, whole files read without blocking, paths resolved.
#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tarnwick {

namespace {

// Classifies paths and streams by what stat and fstat report, and opens files so that a FIFO holds
// up neither step. PathInfo and StreamInfo both reset the caller's FileInfo before asking the
// system and fill it through InfoOf, so a failure leaves kind Missing rather than old data.
// Nothing is kept between calls: a path may name something else by the time OpenForReading runs,
// and StreamInfo on the opened stream settles what was really opened.
void SetError(std::string* error, int number) {
  if (error != nullptr) {
    *error = std::strerror(number);
  }
}

FileInfo InfoOf(const struct stat& status) {
  FileInfo info;
  if (S_ISREG(status.st_mode)) {
    info.kind = FileKind::Regular;
    info.size = static_cast<int64_t>(status.st_size);
  } else if (S_ISDIR(status.st_mode)) {
    info.kind = FileKind::Folder;
  } else {
    info.kind = FileKind::Other;
  }
  return info;
}

}  // namespace

bool PathInfo(const char* path, FileInfo* info, std::string* error) {
  if (info == nullptr) {
    SetError(error, EINVAL);
    return false;
  }
  *info = FileInfo{};
  if (path == nullptr) {
    SetError(error, EINVAL);
    return false;
  }
  struct stat status {};
  if (stat(path, &status) != 0) {
    // Saved before SetError, since strerror may change errno and the return value still depends on
    // it: ENOENT gives true, while EACCES or ENOTDIR gives false.
    const int number = errno;
    SetError(error, number);
    return number == ENOENT;
  }
  *info = InfoOf(status);
  info->writable = faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0;
  info->writeError = info->writable ? 0 : errno;
  return true;
}

bool StreamInfo(std::FILE* stream, FileInfo* info, std::string* error) {
  if (info == nullptr) {
    SetError(error, EINVAL);
    return false;
  }
  *info = FileInfo{};
  struct stat status {};
  if (stream == nullptr || fstat(fileno(stream), &status) != 0) {
    SetError(error, stream == nullptr ? EINVAL : errno);
    return false;
  }
  *info = InfoOf(status);
  return true;
}

std::FILE* OpenForReading(const char* path, std::string* error) {
  if (path == nullptr) {
    SetError(error, EINVAL);
    return nullptr;
  }
  // O_NONBLOCK: the open of a FIFO without a writer returns at once instead
  // of waiting for one; regular files read the same either way.
  const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) {
    SetError(error, errno);
    return nullptr;
  }
  // Non-blocking mode is needed for the open alone; once it is cleared, reads from a pipe wait for
  // data instead of failing with EAGAIN.
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags >= 0) {
    fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
  }
  std::FILE* stream = fdopen(descriptor, "r");
  if (stream == nullptr) {
    SetError(error, errno);
    // fdopen owns the descriptor only when it succeeds, so it is closed here, after the error is
    // taken because close may change errno.
    close(descriptor);
  }
  return stream;
}

std::string AbsolutePath(const std::string& path) {
  if (path.empty() || path.front() == '/') {
    return path;
  }
  char* folder = getcwd(nullptr, 0);
  if (folder == nullptr) {
    return path;
  }
  std::string full = folder;
  std::free(folder);
  // A current folder of "/" already ends in the separator: "a.txt" becomes "/a.txt" there, and
  // "/home/a.txt" in "/home".
  if (full.empty() || full.back() != '/') {
    full += '/';
  }
  return full + path;
}

std::string ReplaceTarget(const char* path) {
  if (path == nullptr) {
    return std::string();
  }
  struct stat status {};
  if (lstat(path, &status) == 0 && S_ISLNK(status.st_mode)) {
    // A link that leads nowhere is replaced itself.
    if (char* resolved = realpath(path, nullptr)) {
      std::string target = resolved;
      std::free(resolved);
      return target;
    }
  }
  return path;
}

}  // namespace tarnwick
