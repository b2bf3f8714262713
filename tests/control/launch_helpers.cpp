// Launch test helpers: a recording stand-in script, child processes' states, a scoped PATH.
#include "control/launch_helpers.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "support/temp_dir.h"

namespace tarnwick::test {

// The script writes the argument count, each argument on its own line and the working directory to
// record.txt. The empty file "recorded" appears only afterwards, so once it exists the record is
// complete.
std::string RecordingScript(bool waitForGate) {
  // Builtins only, so that it runs with any PATH.
  std::string script =
      "#!/bin/sh\n"
      "{ printf '%s\\n' \"$#\"; for argument in \"$@\"; do printf '%s\\n' \"$argument\"; done;"
      " pwd -P; } > record.txt\n"
      ": > recorded\n";
  if (waitForGate) {
    // Gives up after 1000 rounds of 0.01 s, about ten seconds, so a test that never makes the gate
    // leaves no script behind for good.
    script +=
        "count=0\n"
        "while [ ! -e gate ] && [ $count -lt 1000 ]; do\n"
        "  sleep 0.01\n"
        "  count=$((count + 1))\n"
        "done\n";
  }
  return script;
}

bool WriteProgram(const std::string& path, const std::string& text) {
  return WriteFile(path, text) && chmod(path.c_str(), 0755) == 0;
}

std::vector<char> ChildStates() {
  std::vector<char> states;
  const pid_t self = getpid();
  DIR* processes = opendir("/proc");
  if (processes == nullptr) {
    return states;
  }
  while (const dirent* entry = readdir(processes)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') {
      continue;
    }
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    std::getline(stat, line);
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    const size_t nameEnd = line.rfind(')');
    // Also skips a process that ended during the scan, whose line is empty.
    if (nameEnd == std::string::npos) {
      continue;
    }
    std::istringstream rest(line.substr(nameEnd + 1));
    char state = 0;
    long parent = 0;
    if (rest >> state >> parent && parent == self) {
      // Children that have exited but were not waited for are listed too, with state Z.
      states.push_back(state);
    }
  }
  closedir(processes);
  return states;
}

ScopedPath::ScopedPath(const std::string& value) {
  if (const char* old = std::getenv("PATH")) {
    // Keeps an unset PATH apart from an empty one, so the destructor can restore either.
    hadPath = true;
    oldPath = old;
  }
  setenv("PATH", value.c_str(), 1);
}

ScopedPath::~ScopedPath() {
  if (hadPath) {
    setenv("PATH", oldPath.c_str(), 1);
  } else {
    unsetenv("PATH");
  }
}

}  // namespace tarnwick::test
