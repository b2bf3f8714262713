// Reading a private file on Linux: opened without following links, its mode narrowed to 0600.
#include "platform/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace tarnwick {

namespace {

// Lets a failing step store its reason and return in one statement; a null `error` drops the
// reason.
PrivateRead Fail(std::string* error, const std::string& reason) {
  if (error != nullptr) {
    *error = reason;
  }
  return PrivateRead::Failed;
}

}  // namespace

PrivateRead ReadPrivateFile(const char* path, size_t limit, std::string* bytes, bool* tightened,
                            std::string* error) {
  if (tightened != nullptr) {
    *tightened = false;
  }
  bytes->clear();
  // Non-blocking, so that a FIFO put in its place is never waited on.
  const int descriptor = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    if (errno == ENOENT) {
      return PrivateRead::Missing;
    }
    return Fail(error, std::strerror(errno));
  }
  struct stat info {};
  // Asks the open descriptor, not the path, so the checks and the read below concern one file even
  // if the name is replaced meanwhile.
  if (fstat(descriptor, &info) != 0) {
    // Kept before close, which may overwrite errno.
    const int number = errno;
    close(descriptor);
    return Fail(error, std::strerror(number));
  }
  if (!S_ISREG(info.st_mode)) {
    close(descriptor);
    return Fail(error, "not a regular file");
  }
  if (static_cast<uint64_t>(info.st_size) > limit) {
    close(descriptor);
    return Fail(error, "longer than " + std::to_string(limit) + " bytes");
  }
  // Any permission bit of group or others counts: 0640 & 077 is 040, so the mode becomes 0600,
  // while 0400 gives 0 and stays as it is.
  if ((info.st_mode & 077) != 0) {
    if (fchmod(descriptor, 0600) != 0) {
      const int number = errno;
      close(descriptor);
      return Fail(error, std::string("others may read it and its mode cannot be changed: ") +
                             std::strerror(number));
    }
    if (tightened != nullptr) {
      *tightened = true;
    }
  }
  char buffer[512];
  // The size seen above may be outdated if the file grows, so reading goes on until the end or
  // past `limit`. With a limit of 512 and a file of 512 bytes, a second read must return 0; if it
  // brings more, the check after the loop refuses the file.
  while (bytes->size() <= limit) {
    const ssize_t got = read(descriptor, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      const int number = errno;
      close(descriptor);
      return Fail(error, std::strerror(number));
    }
    if (got == 0) {
      break;
    }
    bytes->append(buffer, static_cast<size_t>(got));
  }
  close(descriptor);
  if (bytes->size() > limit) {
    return Fail(error, "longer than " + std::to_string(limit) + " bytes");
  }
  return PrivateRead::Read;
}

}  // namespace tarnwick
