// The window program's application object on Windows, which runs the main window modally.
#pragma once

#include <string>

#include "control/serving_session.h"

namespace tarnwick {

class MessageLog;
class SettingsStore;

// The application object on Windows: makes the window system ready and runs
// the main window as a modal dialog; the program ends when the window does.
// Created before the log and the settings store and destroyed after them.
class ServerApp {
 public:
  ServerApp() = default;
  ServerApp(const ServerApp&) = delete;
  ServerApp& operator=(const ServerApp&) = delete;

  // The application start-up: the window's whole run. The process's exit
  // status: 0 once the window has closed, 1 when it could not be opened (a
  // message box says why). `folders` are the window's session's; `romFile`,
  // when not empty, is chosen as the window opens.
  int Run(MessageLog& log, SettingsStore& settings, const SessionFolders& folders,
          const std::string& romFile);
};

}  // namespace tarnwick
