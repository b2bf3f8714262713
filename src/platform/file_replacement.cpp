// Replacing a file in one step on Linux: an unnamed new file where the file
// system has them, a named one removed by later saves where it does not.
#include "platform/file_replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/descriptor_write.h"
#include "platform/temporary_name.h"

namespace tarnwick {

namespace {

void SetError(std::string* error, int number) {
  if (error != nullptr) {
    *error = std::strerror(number);
  }
}

// The folder that holds `path`.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The last part of `path`, after its folder.
std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name beside `path` for this process, new to it: several saves may run at
// once, in this process and in others.
std::string NextTemporaryName(const char* path) {
  static std::atomic<uint64_t> serial{0};
  return TemporaryName(path, static_cast<uint64_t>(getpid()), serial.fetch_add(1));
}

// Whether a process of that number may still be writing its file: this one,
// and any that signal 0 does not find gone.
bool ProcessRuns(uint64_t process) {
  if (process == static_cast<uint64_t>(getpid())) {
    return true;
  }
  // No process has a number beyond pid_t.
  if (process == 0 || process > static_cast<uint64_t>(std::numeric_limits<pid_t>::max())) {
    return false;
  }
  return kill(static_cast<pid_t>(process), 0) == 0 || errno != ESRCH;
}

// The permission bits of a file with no old one to take them from.
constexpr mode_t kNewFileMode = static_cast<mode_t>(-1);

// The bits a new file is made with: the umask's for kNewFileMode, else the
// owner's alone until FillFile sets `mode`, so that a private file is never
// readable by others, not even while it is empty.
mode_t CreationMode(mode_t mode) {
  return mode == kNewFileMode ? 0666 : 0600;
}

// Fills the new file open as `descriptor` and has it on the disk. It takes
// the old file's permission bits `mode`, so a file kept private stays
// private; with kNewFileMode it keeps a new file's, the umask's.
bool FillFile(int descriptor, const std::string& bytes, mode_t mode, std::string* error) {
  if (mode != kNewFileMode) {
    fchmod(descriptor, mode);
  }
  if (const int failed = WriteAllTo(descriptor, bytes.data(), bytes.size()); failed != 0) {
    SetError(error, failed);
    return false;
  }
  if (fsync(descriptor) != 0) {
    SetError(error, errno);
    return false;
  }
  return true;
}

// Closes `descriptor` after `good` work on it. A close can fail too (a write
// that the system had put off), which counts when all went well before.
bool CloseFile(int descriptor, bool good, std::string* error) {
  if (close(descriptor) != 0 && good) {
    SetError(error, errno);
    return false;
  }
  return good;
}

// Gives the unnamed file open as `descriptor` a temporary name beside `path`,
// which goes to `created`: through /proc, which needs no privilege, else by
// the descriptor itself, which needs one.
bool LinkUnnamed(int descriptor, const char* path, std::string* created, std::string* error) {
  const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
  // A name left by a save that was cut short is passed over: a few tries.
  constexpr int kTries = 16;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    const std::string name = NextTemporaryName(path);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      *created = name;
      return true;
    }
    if (errno != EEXIST && linkat(descriptor, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) {
      *created = name;
      return true;
    }
    if (errno != EEXIST) {
      SetError(error, errno);
      return false;
    }
  }
  SetError(error, EEXIST);
  return false;
}

// Writes the new file without a name in `folder`, then names it beside
// `path` (the name goes to `created`). `fallBack` is set when the system
// cannot do it this way but a named file may still be written.
bool WriteUnnamed(const std::string& folder, const char* path, const std::string& bytes,
                  mode_t mode, std::string* created, bool* fallBack, std::string* error) {
  *fallBack = false;
  const int descriptor = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, CreationMode(mode));
  if (descriptor < 0) {
    // Kernels and file systems without unnamed files say so in these ways;
    // any other error (a missing folder, no permission) is the save's.
    *fallBack = errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL;
    SetError(error, errno);
    return false;
  }
  if (!FillFile(descriptor, bytes, mode, error)) {
    close(descriptor);
    return false;
  }
  // Without /proc and without the privilege, the file is written again
  // under a name.
  const bool linked = LinkUnnamed(descriptor, path, created, error);
  *fallBack = !linked;
  if (!CloseFile(descriptor, linked, error)) {
    if (linked) {
      unlink(created->c_str());
    }
    return false;
  }
  return true;
}

// Writes the new file under a temporary name beside `path`, which goes to
// `created`; on failure it is removed again.
bool WriteNamed(const char* path, const std::string& bytes, mode_t mode, std::string* created,
                std::string* error) {
  constexpr int kTries = 16;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    const std::string name = NextTemporaryName(path);
    const int descriptor =
        open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, CreationMode(mode));
    if (descriptor < 0) {
      if (errno == EEXIST) {
        continue;
      }
      SetError(error, errno);
      return false;
    }
    if (!CloseFile(descriptor, FillFile(descriptor, bytes, mode, error), error)) {
      unlink(name.c_str());
      return false;
    }
    *created = name;
    return true;
  }
  SetError(error, EEXIST);
  return false;
}

}  // namespace

int RemoveStaleTemporaries(const char* path) {
  if (path == nullptr) {
    return 0;
  }
  const std::string fileName = NameOf(path);
  DIR* listing = opendir(FolderOf(path).c_str());
  if (listing == nullptr) {
    return 0;
  }
  int removed = 0;
  while (const dirent* entry = readdir(listing)) {
    uint64_t process = 0;
    if (!ReadTemporaryName(entry->d_name, fileName, &process) || ProcessRuns(process)) {
      continue;
    }
    // The name itself goes, never what a link of that name leads to.
    if (unlinkat(dirfd(listing), entry->d_name, 0) == 0) {
      ++removed;
    }
  }
  closedir(listing);
  return removed;
}

namespace {

// ReplaceFileContents with the new file's permission bits `forced`, or with
// kNewFileMode those of the old file (a new one's when there is none).
bool ReplaceWithMode(const char* path, const std::string& bytes, mode_t forced,
                     std::string* error) {
  if (path == nullptr) {
    SetError(error, EINVAL);
    return false;
  }
  RemoveStaleTemporaries(path);
  struct stat old {};
  mode_t mode = forced;
  if (forced == kNewFileMode && stat(path, &old) == 0 && S_ISREG(old.st_mode)) {
    mode = old.st_mode & 0777;
  }
  const std::string folder = FolderOf(path);
  std::string temporary;
  bool fallBack = false;
  if (!WriteUnnamed(folder, path, bytes, mode, &temporary, &fallBack, error) &&
      (!fallBack || !WriteNamed(path, bytes, mode, &temporary, error))) {
    return false;
  }
  if (std::rename(temporary.c_str(), path) != 0) {
    SetError(error, errno);
    unlink(temporary.c_str());
    return false;
  }
  // The new name is on the disk once its folder is: a failure here loses
  // nothing that a crash would not, so it is not reported.
  const int folderDescriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderDescriptor >= 0) {
    fsync(folderDescriptor);
    close(folderDescriptor);
  }
  return true;
}

}  // namespace

bool ReplaceFileContents(const char* path, const std::string& bytes, std::string* error) {
  return ReplaceWithMode(path, bytes, kNewFileMode, error);
}

bool ReplacePrivateFileContents(const char* path, const std::string& bytes, std::string* error) {
  return ReplaceWithMode(path, bytes, 0600, error);
}

}  // namespace tarnwick
