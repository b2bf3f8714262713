// Launching a program on Windows through the shell, in its own folder.
#include "platform/program_launch.h"

#include <windows.h>
// The shell's header needs the types above.
#include <shellapi.h>

#include <cstdint>

#include "platform/windows/wide_path.h"

namespace tarnwick {

LaunchResult LaunchProgram(const char* directory, const char* file, const char* parameter) {
  if (directory == nullptr || file == nullptr || parameter == nullptr || *directory == '\0') {
    return LaunchResult::Failed;
  }
  // The shell runs the program found in `directory`, which is also its
  // working folder; a result above 32 means it was started.
  const HINSTANCE result =
      ShellExecuteW(nullptr, L"open", WidePath(file).c_str(), WidePath(parameter).c_str(),
                    WidePath(directory).c_str(), SW_SHOWNORMAL);
  return reinterpret_cast<intptr_t>(result) > 32 ? LaunchResult::Started : LaunchResult::Failed;
}

}  // namespace tarnwick
