// The running executable's folder on Windows, from GetModuleFileName.
#include "platform/program_directory.h"

#include <windows.h>

#include <cstring>

namespace tarnwick {

bool GetProgramDirectory(char* buffer, int size) {
  if (buffer == nullptr || size <= 0) {
    return false;
  }
  std::memset(buffer, 0, static_cast<size_t>(size));
  // A result that fills the whole buffer was cut, so the path only counts
  // when one byte is left for the zero.
  const DWORD length = GetModuleFileNameA(nullptr, buffer, static_cast<DWORD>(size));
  if (length == 0 || length >= static_cast<DWORD>(size)) {
    std::memset(buffer, 0, static_cast<size_t>(size));
    return false;
  }
  char* lastSeparator = std::strrchr(buffer, '\\');
  if (lastSeparator != nullptr) {
    std::memset(lastSeparator + 1, 0, static_cast<size_t>(buffer + size - (lastSeparator + 1)));
  }
  return true;
}

}  // namespace tarnwick
