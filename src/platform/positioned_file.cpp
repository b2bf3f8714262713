// Positioned reads on Linux: an O_RDONLY descriptor read with pread, sized with fstat.
#include "platform/positioned_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tarnwick {

static_assert(sizeof(off_t) >= 8, "64-bit file offsets are needed (_FILE_OFFSET_BITS=64)");

bool PositionedFile::Open(const char* path) {
  Close();
  if (path == nullptr) {
    return false;
  }
  int descriptor = -1;
  do {
    descriptor = open(path, O_RDONLY | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    return false;
  }
  // A folder opens for reading here but holds no bytes to read.
  struct stat status {};
  if (fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
    close(descriptor);
    return false;
  }
  handle = descriptor;
  plainFile = S_ISREG(status.st_mode);
  return true;
}

void PositionedFile::Close() {
  if (handle != -1) {
    close(static_cast<int>(handle));
    handle = -1;
    plainFile = false;
  }
}

int64_t PositionedFile::Size() const {
  if (handle == -1) {
    return -1;
  }
  const int descriptor = static_cast<int>(handle);
  if (plainFile) {
    struct stat status {};
    return fstat(descriptor, &status) == 0 ? static_cast<int64_t>(status.st_size) : -1;
  }
  // A device keeps its size out of fstat; its end is where a seek there
  // lands. Reads take their offsets of their own, so the position it leaves
  // matters to none of them. A pipe cannot seek and has no size.
  const off_t end = lseek(descriptor, 0, SEEK_END);
  return end < 0 ? -1 : static_cast<int64_t>(end);
}

int64_t PositionedFile::ReadAt(void* buffer, int64_t offset, int64_t length) const {
  if (handle == -1 || buffer == nullptr || offset < 0 || length < 0 ||
      offset > INT64_MAX - length) {
    return -1;
  }
  auto* next = static_cast<char*>(buffer);
  int64_t done = 0;
  while (done < length) {
    const ssize_t got =
        pread(static_cast<int>(handle), next + done, static_cast<size_t>(length - done),
              static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return -1;
    }
    if (got == 0) {
      break;  // the file's end
    }
    done += got;
  }
  return done;
}

}  // namespace tarnwick
