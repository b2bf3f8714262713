// The arguments the process was started with, for a program entry that is not handed them.
#pragma once

#include <string>
#include <vector>

namespace tarnwick {

// The arguments after the program's name, as the system split them, in
// UTF-8: a Windows program's entry gets one command line, which is split here
// as its C runtime would split it. Empty when they cannot be had.
std::vector<std::string> ProcessArguments();

}  // namespace tarnwick
