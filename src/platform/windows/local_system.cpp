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
#include <vector>

#include "platform/windows/wide_path.h"

namespace tarnwick {

// The environment is read and set in UTF-16, as the system keeps it: a user
// folder such as APPDATA need not fit the ANSI code page.
std::string EnvironmentValue(const char* name) {
  const std::wstring wideName = WidePath(name);
  if (wideName.empty()) {
    return "";
  }
  std::vector<wchar_t> value(256);
  for (;;) {
    const DWORD length =
        GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      return "";
    }
    if (length < value.size()) {
      return Utf8FromUtf16(value.data(), static_cast<int>(length));
    }
    value.resize(length);  // the room needed, with its zero
  }
}

bool SetEnvironmentValue(const char* name, const std::string& value) {
  const std::wstring wideName = WidePath(name);
  const std::wstring wideValue = WidePath(value);
  // The C library's copy and the system's, which started programs inherit.
  return !wideName.empty() && _wputenv_s(wideName.c_str(), wideValue.c_str()) == 0 &&
         SetEnvironmentVariableW(wideName.c_str(),
                                 wideValue.empty() ? nullptr : wideValue.c_str()) != 0;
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
  // Trimming first leaves exactly one separator: "D:\Data\" gives "D:\Data\Tarnwick\". The closing
  // separator lets file names be appended directly.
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
  const std::wstring wideProbe = WidePath(probe);
  const int descriptor =
      _wopen(wideProbe.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (descriptor < 0) {
    return false;
  }
  _close(descriptor);
  _wunlink(wideProbe.c_str());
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
    // The C library's wide call, whose error numbers give the texts said.
    if (!step.empty() && _wmkdir(WidePath(step).c_str()) != 0 && errno != EEXIST) {
      if (error != nullptr) {
        *error = std::strerror(errno);
      }
      return false;
    }
    if (end == std::string::npos) {
      break;
    }
  }
  const DWORD attributes = GetFileAttributesW(WidePath(folder).c_str());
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
  const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::strerror(EISDIR);
  }
  std::FILE* stream = _wfopen(WidePath(path).c_str(), L"rb");
  if (stream == nullptr) {
    return std::strerror(errno);
  }
  std::fclose(stream);
  return "";
}

}  // namespace tarnwick
