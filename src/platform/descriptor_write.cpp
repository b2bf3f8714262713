// Whole writes to a Linux file descriptor.
#include "platform/descriptor_write.h"

#include <unistd.h>

#include <cerrno>

namespace tarnwick {

int WriteAllTo(int descriptor, const void* bytes, size_t size) {
  const auto* next = static_cast<const char*>(bytes);
  size_t left = size;
  while (left > 0) {
    const ssize_t wrote = write(descriptor, next, left);
    if (wrote < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    next += wrote;
    left -= static_cast<size_t>(wrote);
  }
  return 0;
}

}  // namespace tarnwick
