#pragma once

#include <cstdint>

namespace tarnwick {

// Size of the buffer that holds the settings file's path.
constexpr int32_t kSettingsPathSize = 1024;

// The settings file's name, looked for in the program directory.
inline constexpr char kSettingsFileName[] = "settings.ini";

// Writes `directory` followed by the settings file's name into `path` of
// `size` bytes. A result that would not fit is refused rather than cut, since
// a cut path names another file: `path` is then made empty (when it has room)
// and the result is false. False also for a null argument.
bool BuildSettingsPath(char* path, int32_t size, const char* directory);

// The path to load the settings from: the program directory and the file's
// name, or the bare name (in the current directory) when the program
// directory cannot be had. False, `path` empty, when the path is refused.
bool SettingsLoadPath(char* path, int32_t size);

// The path to save the settings to: the program directory and the file's
// name. False, `path` empty, when the program directory cannot be had or the
// path is refused; nothing is to be saved then.
bool SettingsSavePath(char* path, int32_t size);

}  // namespace tarnwick
