// The running executable's folder on Linux, from /proc/self/exe.
#include "platform/program_directory.h"

#include <unistd.h>

#include <cstring>

namespace tarnwick {

bool GetProgramDirectory(char* buffer, int size) {
  if (buffer == nullptr || size <= 0) {
    return false;
  }
  std::memset(buffer, 0, static_cast<size_t>(size));
  // readlink does not terminate; a result that fills the whole buffer may have
  // been cut, so the path only counts when one byte is left for the zero.
  const ssize_t length = readlink("/proc/self/exe", buffer, static_cast<size_t>(size));
  if (length <= 0 || length >= size) {
    std::memset(buffer, 0, static_cast<size_t>(size));
    return false;
  }
  // Linux paths are absolute, so a '/' always exists; an executable in the
  // root directory gives "/".
  char* lastSeparator = std::strrchr(buffer, '/');
  if (lastSeparator != nullptr) {
    std::memset(lastSeparator + 1, 0, static_cast<size_t>(buffer + size - (lastSeparator + 1)));
  }
  return true;
}

}  // namespace tarnwick
