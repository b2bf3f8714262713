// Launching a program on Linux without waiting, a Windows one through Wine, reaped when it ends.
#include "platform/program_launch.h"

#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

namespace tarnwick {
namespace {

// Descriptors from here on are the caller's own (sockets, open images) and
// must not stay held by the launched program.
constexpr int kFirstPrivateDescriptor = 3;

// Linux runs no Windows program itself; a file that begins so is one.
bool IsWindowsProgram(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return false;
  }
  char magic[2] = {};
  const size_t count = std::fread(magic, 1, sizeof magic, file);
  std::fclose(file);
  return count == sizeof magic && magic[0] == 'M' && magic[1] == 'Z';
}

// The first runnable file `name` in the folders of PATH; empty when none.
std::string FindOnPath(const char* name) {
  const char* folders = std::getenv("PATH");
  if (folders == nullptr) {
    return {};
  }
  for (const char* start = folders;;) {
    const char* end = std::strchr(start, ':');
    const size_t length = end != nullptr ? static_cast<size_t>(end - start) : std::strlen(start);
    // An empty entry names the working folder.
    std::string candidate = length == 0 ? std::string(".") : std::string(start, length);
    candidate += '/';
    candidate += name;
    struct stat info {};
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (end == nullptr) {
      return {};
    }
    start = end + 1;
  }
}

void WaitForChild(pid_t child) {
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
}

void* ReapChild(void* argument) {
  WaitForChild(static_cast<pid_t>(reinterpret_cast<intptr_t>(argument)));
  return nullptr;
}

// Waits for `child` on a detached thread of its own, so that the caller
// never waits and the ended child never stays a zombie.
bool ReapInBackground(pid_t child) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    return false;
  }
  pthread_t reaper;
  const bool started = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0 &&
                       pthread_create(&reaper, &attributes, ReapChild,
                                      reinterpret_cast<void*>(static_cast<intptr_t>(child))) == 0;
  pthread_attr_destroy(&attributes);
  return started;
}

// posix_spawn in `directory`, with no signal blocked and only the standard
// streams inherited.
bool Spawn(const char* program, char* const arguments[], const char* directory, pid_t* child) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    return false;
  }
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return false;
  }
  sigset_t noSignals;
  sigemptyset(&noSignals);
  const bool ready =
      posix_spawn_file_actions_addchdir_np(&actions, directory) == 0 &&
      posix_spawn_file_actions_addclosefrom_np(&actions, kFirstPrivateDescriptor) == 0 &&
      posix_spawnattr_setsigmask(&attributes, &noSignals) == 0 &&
      posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK) == 0;
  const bool spawned =
      ready && posix_spawn(child, program, &actions, &attributes, arguments, environ) == 0;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return spawned;
}

}  // namespace

LaunchResult LaunchProgram(const char* directory, const char* file, const char* parameter) {
  if (directory == nullptr || file == nullptr || parameter == nullptr || *directory == '\0') {
    return LaunchResult::Failed;
  }
  std::string path = directory;
  if (path.back() != '/') {
    path += '/';
  }
  path += file;

  // posix_spawn takes modifiable argument texts.
  std::string runnerName = "wine";
  std::string fileName = file;
  std::string parameterText = parameter;
  std::string program = path;
  char* nativeArguments[] = {fileName.data(), parameterText.data(), nullptr};
  char* wineArguments[] = {runnerName.data(), fileName.data(), parameterText.data(), nullptr};
  char** arguments = nativeArguments;
  if (IsWindowsProgram(path)) {
    program = FindOnPath(runnerName.c_str());
    if (program.empty()) {
      return LaunchResult::NoWindowsRunner;
    }
    arguments = wineArguments;
  }

  pid_t child = 0;
  if (!Spawn(program.c_str(), arguments, directory, &child)) {
    return LaunchResult::Failed;
  }
  if (!ReapInBackground(child)) {
    // Nothing would reap it later: it is ended and reaped now instead.
    kill(child, SIGKILL);
    WaitForChild(child);
    return LaunchResult::Failed;
  }
  return LaunchResult::Started;
}

}  // namespace tarnwick
