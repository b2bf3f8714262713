// The running executable's folder on Windows, from GetModuleFileNameW, in UTF-8.
#include "platform/program_directory.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/windows/wide_path.h"

namespace tarnwick {

bool GetProgramDirectory(char* buffer, int size) {
  if (buffer == nullptr || size <= 0) {
    return false;
  }
  std::memset(buffer, 0, static_cast<size_t>(size));
  // The longest path the system has; a result that fills the whole buffer
  // was cut.
  std::vector<wchar_t> wide(32768);
  const DWORD length = GetModuleFileNameW(nullptr, wide.data(), static_cast<DWORD>(wide.size()));
  if (length == 0 || length >= wide.size()) {
    return false;
  }
  std::string path = Utf8FromUtf16(wide.data(), static_cast<int>(length));
  const size_t lastSeparator = path.rfind('\\');
  if (lastSeparator != std::string::npos) {
    path.resize(lastSeparator + 1);
  }
  // The path only counts when one byte is left for the zero.
  if (path.empty() || path.size() >= static_cast<size_t>(size)) {
    return false;
  }
  std::memcpy(buffer, path.data(), path.size());
  return true;
}

}  // namespace tarnwick
