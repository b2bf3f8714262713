// The computer and its user on Linux: the environment, the XDG folders.
#include "platform/local_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tarnwick {

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? "" : value;
}

bool SetEnvironmentValue(const char* name, const std::string& value) {
  return value.empty() ? unsetenv(name) == 0 : setenv(name, value.c_str(), 1) == 0;
}

namespace {

// An XDG base folder: the variable's value when it is an absolute path (the
// convention ignores relative ones), else the default under the home folder.
std::string BaseFolder(const char* variable, const char* underHome) {
  std::string value = EnvironmentValue(variable);
  if (!value.empty() && value[0] == '/') {
    return value;
  }
  const std::string home = HomeFolder();
  // Without a home the result stays empty; adding `underHome` anyway would name a folder in the
  // root.
  return home.empty() ? "" : home + underHome;
}

// `base` with the program's folder in it, ending in the separator.
std::string ProgramPlace(std::string base) {
  if (base.empty()) {
    return "";
  }
  // "/srv/cfg//" becomes "/srv/cfg/tarnwick/"; a lone "/" is kept and gives "/tarnwick/".
  while (base.size() > 1 && base.back() == '/') {
    base.pop_back();
  }
  return base + (base == "/" ? "" : "/") + "tarnwick/";
}

}  // namespace

UserPlaces UserFolderPlaces() {
  UserPlaces places;
  places.settings = ProgramPlace(BaseFolder("XDG_CONFIG_HOME", "/.config"));
  places.cache = ProgramPlace(BaseFolder("XDG_CACHE_HOME", "/.cache"));
  const std::string dataHome = ProgramPlace(BaseFolder("XDG_DATA_HOME", "/.local/share"));
  if (!dataHome.empty()) {
    places.data.push_back(dataHome);
  }
  std::string dirs = EnvironmentValue("XDG_DATA_DIRS");
  if (dirs.empty()) {
    dirs = "/usr/local/share:/usr/share";
  }
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string entry = dirs.substr(start, end - start);
    if (!entry.empty() && entry[0] == '/') {
      places.data.push_back(ProgramPlace(entry));
    }
    start = end + 1;
  }
  // The system's own places come last, whatever the variables say: a
  // package puts the image in the first, a service keeps its files in the
  // second.
  for (const char* system : {"/usr/share/tarnwick/", "/var/lib/tarnwick/"}) {
    if (std::find(places.data.begin(), places.data.end(), system) == places.data.end()) {
      places.data.emplace_back(system);
    }
  }
  std::string configuration = EnvironmentValue("CONFIGURATION_DIRECTORY");
  configuration = configuration.substr(0, configuration.find(':'));
  places.systemSettings = !configuration.empty() && configuration[0] == '/'
                              ? configuration + (configuration.back() == '/' ? "" : "/")
                              : std::string("/etc/tarnwick/");
  return places;
}

std::string HomeFolder() {
  std::string home = EnvironmentValue("HOME");
  while (home.size() > 1 && home.back() == '/') {
    home.pop_back();
  }
  return home;
}

char FolderSeparator() {
  return '/';
}

bool FolderWritable(const std::string& folder) {
  if (folder.empty()) {
    return false;
  }
  std::string probe = folder + ".tarnwick-probe-" + std::to_string(getpid());
  // O_EXCL fails on a name that exists, so the unlink below removes only a file made here.
  const int descriptor = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (descriptor < 0) {
    return false;
  }
  close(descriptor);
  unlink(probe.c_str());
  return true;
}

bool CreateFolders(const std::string& folder, std::string* error) {
  if (folder.empty()) {
    if (error != nullptr) {
      *error = "no folder named";
    }
    return false;
  }
  // Each step on the way, then the folder itself.
  for (size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
    // The search starts at 1 to skip the root's slash: "/a/b" gives the steps "/a" and "/a/b".
    const std::string step = folder.substr(0, end);
    // EEXIST also comes when a plain file has the name, which is why the stat after the loop
    // decides. New folders are open to the user alone.
    if (!step.empty() && mkdir(step.c_str(), 0700) != 0 && errno != EEXIST) {
      if (error != nullptr) {
        *error = std::strerror(errno);
      }
      return false;
    }
    if (end == std::string::npos) {
      break;
    }
  }
  struct stat status;
  if (stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    if (error != nullptr) {
      *error = "not a folder";
    }
    return false;
  }
  return true;
}

// Tries the open itself, so that the reason is the system's own; a null or empty path is answered
// as a missing file.
std::string ReadFailureReason(const char* path) {
  if (path == nullptr || path[0] == '\0') {
    return std::strerror(ENOENT);
  }
  // Non-blocking, so that a FIFO without a writer does not hold the check.
  const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    return std::strerror(errno);
  }
  // A folder opens but holds no bytes to serve.
  struct stat status;
  const bool folder = fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode);
  close(descriptor);
  return folder ? std::strerror(EISDIR) : "";
}

}  // namespace tarnwick
