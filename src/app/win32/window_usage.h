// The help of tarnwick.exe, in the words and paths of a Windows user.
#pragma once

#include <string>

namespace tarnwick {

// The text of tarnwick.exe --help.
std::string WindowsWindowUsage();

}  // namespace tarnwick
