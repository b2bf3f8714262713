// The settings file's name and the path built from the folder the front end gives.
#pragma once

#include <cstdint>

namespace tarnwick {

// Size of the buffer that holds the settings file's path.
constexpr int32_t kSettingsPathSize = 1024;

// The settings file's name, looked for in the folder the front end gives.
inline constexpr char kSettingsFileName[] = "settings.ini";

// Writes `directory` followed by the settings file's name into `path` of
// `size` bytes. A result that would not fit is refused rather than cut, since
// a cut path names another file: `path` is then made empty (when it has room)
// and the result is false. False also for a null argument.
bool BuildSettingsPath(char* path, int32_t size, const char* directory);

// The path to load the settings from: `directory` (ending in the separator)
// and the file's name, or the bare name (in the current directory) when the
// directory is empty, having not been found. False, `path` empty, when the
// path is refused.
bool SettingsLoadPath(char* path, int32_t size, const char* directory);

// The path to save the settings to: `directory` and the file's name. False,
// `path` empty, when the directory is empty or null or the path is refused;
// nothing is to be saved then.
bool SettingsSavePath(char* path, int32_t size, const char* directory);

}  // namespace tarnwick
