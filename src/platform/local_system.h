// What the program asks of the computer and its user: environment, the user's folders.
#pragma once

#include <string>
#include <vector>

namespace tarnwick {

// The environment variable `name`; empty when it is not set.
std::string EnvironmentValue(const char* name);
// Sets `name` to `value` for this process, or removes it when `value` is
// empty; for tests that play an environment.
bool SetEnvironmentValue(const char* name, const std::string& value);

// Where this system keeps a user's files of the program, each folder ending
// in the separator; empty when it cannot be had (no home folder).
struct UserPlaces {
  std::string settings;  // Linux: $XDG_CONFIG_HOME/tarnwick/
  // Looked in in this order: $XDG_DATA_HOME, $XDG_DATA_DIRS, then on Linux
  // /usr/share/tarnwick/ and /var/lib/tarnwick/ where those did not name them.
  std::vector<std::string> data;
  std::string cache;  // Linux: $XDG_CACHE_HOME/tarnwick/
  // The system-wide settings' folder, read before the user's: Linux:
  // $CONFIGURATION_DIRECTORY (which a service manager sets), else
  // /etc/tarnwick/; none on Windows.
  std::string systemSettings = {};
};
// Windows: %APPDATA%\Tarnwick\ in all three roles.
UserPlaces UserFolderPlaces();

// The user's home folder ($HOME; %USERPROFILE% on Windows), without a
// trailing separator; empty when unknown.
std::string HomeFolder();

// The separator between a folder and a name on this system.
char FolderSeparator();

// Whether a file can be made in `folder` (which ends in the separator): a
// new file is created there and removed again, so that read-only mounts and
// access lists count as the system sees them.
bool FolderWritable(const std::string& folder);

// Creates `folder` and the folders on the way to it as needed; true when it
// exists as a folder afterwards. The reason goes to `error` otherwise.
bool CreateFolders(const std::string& folder, std::string* error);

// Why `path` cannot be opened for reading, as the system's short text
// ("No such file or directory"); empty when it opens.
std::string ReadFailureReason(const char* path);

}  // namespace tarnwick
