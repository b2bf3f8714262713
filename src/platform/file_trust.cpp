// The owner, kind and permission checks of a file to be run, on Linux.
#include "platform/file_trust.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/descriptor_write.h"

namespace tarnwick {
namespace {

TrustFinding Found(FileTrust trust) {
  TrustFinding finding;
  finding.trust = trust;
  return finding;
}

// A failed look: a missing name is not a refusal, anything else is.
TrustFinding Failed(int number) {
  if (number == ENOENT || number == ENOTDIR) {
    return Found(FileTrust::Missing);
  }
  TrustFinding finding = Found(FileTrust::Unreadable);
  finding.error = std::strerror(number);
  return finding;
}

// Owner and permission bits: this user or root, and no one else may write.
TrustFinding Judge(const struct stat& status) {
  TrustFinding finding;
  finding.mode = static_cast<int>(status.st_mode & 07777);
  if (status.st_uid != geteuid() && status.st_uid != 0) {
    finding.trust = FileTrust::ForeignOwner;
    finding.owner = "user " + std::to_string(status.st_uid);
  } else if ((status.st_mode & S_IWOTH) != 0) {
    finding.trust = FileTrust::OtherWritable;
  } else if ((status.st_mode & S_IWGRP) != 0) {
    finding.trust = FileTrust::GroupWritable;
  } else {
    finding.trust = FileTrust::Trusted;
  }
  return finding;
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int descriptor) : fd(descriptor) {}
  ~Descriptor() {
    if (fd >= 0) {
      close(fd);
    }
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd; }

 private:
  int fd;
};

}  // namespace

TrustFinding CheckFolderTrust(const char* folder) {
  if (folder == nullptr || *folder == '\0') {
    return Found(FileTrust::Missing);
  }
  struct stat status {};
  if (stat(folder, &status) != 0) {
    return Failed(errno);
  }
  if (!S_ISDIR(status.st_mode)) {
    return Found(FileTrust::WrongKind);
  }
  return Judge(status);
}

TrustFinding CheckFileTrust(const char* folder, const char* name, bool markExecutable) {
  if (folder == nullptr || name == nullptr || *folder == '\0' || *name == '\0') {
    return Found(FileTrust::Missing);
  }
  const Descriptor directory(open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.Get() < 0) {
    return Failed(errno);
  }
  // A first look without opening, so that a FIFO or a device is never opened.
  struct stat status {};
  if (fstatat(directory.Get(), name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
    return Failed(errno);
  }
  if (S_ISLNK(status.st_mode)) {
    return Found(FileTrust::Link);
  }
  if (!S_ISREG(status.st_mode)) {
    return Found(FileTrust::WrongKind);
  }
  // The verdict is taken from the open file itself, so that what is judged
  // (and marked) is what the name held at the open, whatever came before.
  const Descriptor file(
      openat(directory.Get(), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.Get() < 0) {
    return errno == ELOOP ? Found(FileTrust::Link) : Failed(errno);
  }
  if (fstat(file.Get(), &status) != 0) {
    return Failed(errno);
  }
  if (!S_ISREG(status.st_mode)) {
    return Found(FileTrust::WrongKind);
  }
  const TrustFinding finding = Judge(status);
  if (finding.trust == FileTrust::Trusted && markExecutable && (status.st_mode & S_IXUSR) == 0) {
    const mode_t mode = status.st_mode & 07777;
    // Whoever may read it may run it: 0644 becomes 0755, 0600 becomes 0700.
    fchmod(file.Get(), mode | ((mode & 0444) >> 2));
  }
  return finding;
}

bool WriteOwnFile(const char* path, const void* bytes, int64_t size, bool runnable,
                  std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error != nullptr) {
      *error = why;
    }
    return false;
  };
  if (path == nullptr || (bytes == nullptr && size > 0) || size < 0) {
    return fail(std::strerror(EINVAL));
  }
  // Not truncated at the open: a file of another user's is left as it is.
  const Descriptor file(
      open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
  if (file.Get() < 0) {
    return fail(errno == ELOOP ? std::string("it is a symbolic link") : std::strerror(errno));
  }
  struct stat status {};
  if (fstat(file.Get(), &status) != 0) {
    return fail(std::strerror(errno));
  }
  if (!S_ISREG(status.st_mode)) {
    return fail("it is not a regular file");
  }
  if (status.st_uid != geteuid()) {
    return fail("it is owned by user " + std::to_string(status.st_uid) + ", not by you");
  }
  // The mode first, so that no one else who could open it before keeps
  // writing to what it becomes.
  if (fchmod(file.Get(), runnable ? 0755 : 0644) != 0 || ftruncate(file.Get(), 0) != 0) {
    return fail(std::strerror(errno));
  }
  if (const int failed = WriteAllTo(file.Get(), bytes, static_cast<size_t>(size)); failed != 0) {
    return fail(std::strerror(failed));
  }
  return true;
}

}  // namespace tarnwick
