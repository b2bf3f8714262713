#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tarnwick {

namespace {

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

// The folder that holds `path`, for syncing a change of its names.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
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
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags >= 0) {
    fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
  }
  std::FILE* stream = fdopen(descriptor, "r");
  if (stream == nullptr) {
    SetError(error, errno);
    close(descriptor);
  }
  return stream;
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

std::FILE* CreateFileBeside(const char* path, std::string* created, std::string* error) {
  if (path == nullptr || created == nullptr) {
    SetError(error, EINVAL);
    return nullptr;
  }
  // Several saves may run at once, in this process and in others.
  static std::atomic<unsigned> serial{0};
  // A name left by a save that was cut short is passed over: a few tries.
  constexpr int kTries = 16;
  struct stat old {};
  const bool keepMode = stat(path, &old) == 0 && S_ISREG(old.st_mode);
  for (int attempt = 0; attempt < kTries; ++attempt) {
    const std::string name = std::string(path) + ".tmp-" + std::to_string(getpid()) + "-" +
                             std::to_string(serial.fetch_add(1));
    const int descriptor = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
      if (errno == EEXIST) {
        continue;
      }
      SetError(error, errno);
      return nullptr;
    }
    // The new file replaces the old one: it keeps the old one's permissions
    // (a file kept private stays private); new files take the umask's.
    if (keepMode) {
      fchmod(descriptor, old.st_mode & 0777);
    }
    std::FILE* stream = fdopen(descriptor, "w");
    if (stream == nullptr) {
      SetError(error, errno);
      close(descriptor);
      unlink(name.c_str());
      return nullptr;
    }
    *created = name;
    return stream;
  }
  SetError(error, EEXIST);
  return nullptr;
}

bool FlushToDisk(std::FILE* stream, std::string* error) {
  if (stream == nullptr) {
    SetError(error, EINVAL);
    return false;
  }
  if (std::fflush(stream) != 0 || fsync(fileno(stream)) != 0) {
    SetError(error, errno);
    return false;
  }
  return true;
}

bool MoveFileOver(const char* from, const char* to, std::string* error) {
  if (from == nullptr || to == nullptr) {
    SetError(error, EINVAL);
    return false;
  }
  if (std::rename(from, to) != 0) {
    SetError(error, errno);
    return false;
  }
  // The new name is on the disk once its folder is: a failure here loses
  // nothing that a crash would not, so it is not reported.
  const int folder = open(FolderOf(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return true;
}

}  // namespace tarnwick
