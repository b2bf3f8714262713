// Readying the window system for the program's dialogs, once per process.
#pragma once

#include <string>

namespace tarnwick {

// Makes the window system ready for the program's dialogs, once per process
// before the first window: the common controls (the address fields, the
// tooltips) and the rich edit 2.0 class of the log pane. False with what
// failed and what to check in `failure`.
bool StartWindowToolkit(std::string* failure);

// Tells the operator of a failure before any window exists: a message box.
void ShowStartFailure(const std::string& text);
// Shows what the program was asked for (its help, its version) where there
// is no console to print it on: a message box.
void ShowProgramText(const std::string& text);

}  // namespace tarnwick
