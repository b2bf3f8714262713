// The computer and its user on Windows: the environment, the user's folders.
#include "platform/local_system.h"

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tarnwick {

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? "" : value;
}

bool SetEnvironmentValue(const char* name, const std::string& value) {
  return _putenv_s(name, value.c_str()) == 0;
}

UserPlaces UserFolderPlaces() {
  UserPlaces places;
  std::string appData = EnvironmentValue("APPDATA");
  while (!appData.empty() && (appData.back() == '\\' || appData.back() == '/')) {
    appData.pop_back();
  }
  if (appData.empty()) {
    return places;
  }
  const std::string folder = appData + "\\Tarnwick\\";
  places.settings = folder;
  places.data.push_back(folder);
  places.cache = folder;
  return places;
}

std::string HomeFolder() {
  std::string home = EnvironmentValue("USERPROFILE");
  while (!home.empty() && (home.back() == '\\' || home.back() == '/')) {
    home.pop_back();
  }
  return home;
}

char FolderSeparator() {
  return '\\';
}

bool FolderWritable(const std::string& folder) {
  if (folder.empty()) {
    return false;
  }
  const std::string probe = folder + ".tarnwick-probe-" + std::to_string(GetCurrentProcessId());
  const int descriptor =
      _open(probe.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (descriptor < 0) {
    return false;
  }
  _close(descriptor);
  _unlink(probe.c_str());
  return true;
}

bool CreateFolders(const std::string& folder, std::string* error) {
  if (folder.empty()) {
    if (error != nullptr) {
      *error = "no folder named";
    }
    return false;
  }
  // Each step on the way (past a drive's "C:\"), then the folder itself.
  for (size_t end = folder.find_first_of("\\/", 3);; end = folder.find_first_of("\\/", end + 1)) {
    const std::string step = folder.substr(0, end);
    if (!step.empty() && _mkdir(step.c_str()) != 0 && errno != EEXIST) {
      if (error != nullptr) {
        *error = std::strerror(errno);
      }
      return false;
    }
    if (end == std::string::npos) {
      break;
    }
  }
  const DWORD attributes = GetFileAttributesA(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    if (error != nullptr) {
      *error = "not a folder";
    }
    return false;
  }
  return true;
}

std::string ReadFailureReason(const char* path) {
  if (path == nullptr || path[0] == '\0') {
    return std::strerror(ENOENT);
  }
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::strerror(EISDIR);
  }
  std::FILE* stream = std::fopen(path, "rb");
  if (stream == nullptr) {
    return std::strerror(errno);
  }
  std::fclose(stream);
  return "";
}

}  // namespace tarnwick
