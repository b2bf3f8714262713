// Builds the settings file's path from a folder, refusing one that would not fit.
#include "settings/settings_path.h"

#include <cstring>

namespace tarnwick {

bool BuildSettingsPath(char* path, int32_t size, const char* directory) {
  if (path == nullptr || size < 1) {
    return false;
  }
  // Clearing first means a failure below leaves an empty string, not an old path.
  std::memset(path, 0, static_cast<size_t>(size));
  if (directory == nullptr) {
    return false;
  }
  const size_t directoryLength = std::strlen(directory);
  const size_t nameLength = sizeof(kSettingsFileName) - 1;
  // Equality fails too, as the terminator needs a byte. No separator is added, so the directory
  // must bring its own.
  if (directoryLength + nameLength >= static_cast<size_t>(size)) {
    return false;
  }
  std::memcpy(path, directory, directoryLength);
  std::memcpy(path + directoryLength, kSettingsFileName, nameLength + 1);
  return true;
}

bool SettingsLoadPath(char* path, int32_t size, const char* directory) {
  // Without a directory the path is the bare file name, which resolves against the working
  // directory.
  return BuildSettingsPath(path, size, directory == nullptr ? "" : directory);
}

bool SettingsSavePath(char* path, int32_t size, const char* directory) {
  if (directory == nullptr || directory[0] == '\0') {
    if (path != nullptr && size >= 1) {
      std::memset(path, 0, static_cast<size_t>(size));
    }
    return false;
  }
  return BuildSettingsPath(path, size, directory);
}

}  // namespace tarnwick
