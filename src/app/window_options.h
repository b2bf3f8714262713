// Reading the window program's arguments before any display is touched.
#pragma once

#include <string>

namespace tarnwick {

enum class WindowCommand { Run, Help, Version, Bad };

// Reads the window program's arguments after its name, before any display
// is touched: --help and --version are answered on the terminal, Qt's own
// options (-platform NAME, -style NAME, ...) are left for Qt, and one
// operand is the rom file to open the window with (`romFile`, as given; empty
// without one), as a desktop hands a file to its program. Anything else (an
// unknown option, a second file) is a fault that `error` names in one line.
WindowCommand ParseWindowOptions(int argc, const char* const* argv, std::string* romFile,
                                 std::string* error);

// The text of --help; the manual page is made from it at build time.
std::string WindowUsage();
// The text of --version: name, version, copyright and licence.
std::string WindowVersion();
// The line after a bad option's message.
inline constexpr char kWindowTryHelp[] = "Try 'tarnwick --help' for more information.\n";

}  // namespace tarnwick
