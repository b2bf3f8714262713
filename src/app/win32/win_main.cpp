// The window program on Windows: the disc server with its main window.
#include <windows.h>

#include <string>
#include <vector>

#include "app/win32/server_app.h"
#include "app/win32/window_usage.h"
#include "app/window_options.h"
#include "control/serving_session.h"
#include "log/message_log.h"
#include "platform/process_arguments.h"
#include "platform/standard_stream.h"
#include "settings/settings_store.h"
#include "ui/win32/window_toolkit.h"

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPSTR /*commandLine*/,
                   int /*show*/) {
  // The command line as its C runtime would split it: a rom file (from
  // Explorer's "Open with", or a shortcut) opens the window with it chosen.
  const std::vector<std::string> arguments = tarnwick::ProcessArguments();
  std::vector<const char*> argumentTexts;
  for (const std::string& argument : arguments) {
    argumentTexts.push_back(argument.c_str());
  }
  std::string romFile;
  std::string error;
  // What the options ask for goes to the command prompt that started the
  // program; without one, it is shown in a message box. No window opens.
  switch (tarnwick::ParseWindowOptions(static_cast<int>(argumentTexts.size()), argumentTexts.data(),
                                       &romFile, &error)) {
    case tarnwick::WindowCommand::Help:
      if (!tarnwick::WriteToStartingConsole(tarnwick::WindowsWindowUsage())) {
        tarnwick::ShowProgramText(tarnwick::WindowsWindowUsage());
      }
      return 0;
    case tarnwick::WindowCommand::Version:
      if (!tarnwick::WriteToStartingConsole(tarnwick::WindowVersion())) {
        tarnwick::ShowProgramText(tarnwick::WindowVersion());
      }
      return 0;
    case tarnwick::WindowCommand::Bad:
      if (!tarnwick::WriteToStartingConsole("tarnwick: " + error + "\n" +
                                            tarnwick::kWindowTryHelp)) {
        tarnwick::ShowStartFailure("tarnwick: " + error);
      }
      return 2;
    case tarnwick::WindowCommand::Run:
      break;
  }
  // The three process-wide objects, in this order; they go in the reverse one.
  tarnwick::ServerApp app;
  tarnwick::MessageLog log;
  tarnwick::SettingsStore settings;
  // Its settings, emulator image and loader live in the program's folder, or
  // in the user's places when that folder is not its own.
  return app.Run(log, settings, tarnwick::ProgramFolders(), romFile);
}
