// Launching a program on Windows through the shell, in its own folder.
#include "platform/program_launch.h"

#include <windows.h>
// The shell's header needs the types above.
#include <shellapi.h>

#include <cstdint>

namespace tarnwick {

LaunchResult LaunchProgram(const char* directory, const char* file, const char* parameter) {
  if (directory == nullptr || file == nullptr || parameter == nullptr || *directory == '\0') {
    return LaunchResult::Failed;
  }
  // The shell runs the program found in `directory`, which is also its
  // working folder; a result above 32 means it was started.
  const HINSTANCE result =
      ShellExecuteA(nullptr, "open", file, parameter, directory, SW_SHOWNORMAL);
  return reinterpret_cast<intptr_t>(result) > 32 ? LaunchResult::Started : LaunchResult::Failed;
}

}  // namespace tarnwick
