// Launch test helpers: a stand-in program that records its launch, child states, a scoped PATH.
#pragma once

#include <string>
#include <vector>

namespace tarnwick::test {

// A stand-in program: a shell script that writes its argument count, its
// arguments and its working folder, one a line, to "record.txt" in its
// working folder, then creates "recorded" there. With `waitForGate` it then
// waits for a file "gate" to appear there (ten seconds at most; it needs
// "sleep" on the PATH) before it ends.
std::string RecordingScript(bool waitForGate);

// Writes `text` as the file `path` and lets it be run; false on failure.
bool WriteProgram(const std::string& path, const std::string& text);

// The states ("R", "S", "Z", ...) of this process's child processes.
std::vector<char> ChildStates();

// Sets PATH for the length of a test, then puts the old one back.
class ScopedPath {
 public:
  explicit ScopedPath(const std::string& value);
  ~ScopedPath();
  ScopedPath(const ScopedPath&) = delete;
  ScopedPath& operator=(const ScopedPath&) = delete;

 private:
  bool hadPath = false;
  std::string oldPath;
};

}  // namespace tarnwick::test
