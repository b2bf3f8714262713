// Random bytes on Linux: getrandom, which blocks only until the generator is seeded at boot.
#include "platform/system_random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace tarnwick {

bool SystemRandomBytes(void* buffer, size_t size, std::string* error) {
  auto* out = static_cast<unsigned char*>(buffer);
  size_t filled = 0;
  while (filled < size) {
    const ssize_t got = getrandom(out + filled, size - filled, 0);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      if (error != nullptr) {
        *error = std::strerror(errno);
      }
      return false;
    }
    filled += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace tarnwick
