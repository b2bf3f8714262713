// The window program: the disc server with its main window.
#include <cstdio>
#include <string>

#include "app/server_app.h"
#include "app/window_options.h"
#include "control/serving_session.h"
#include "log/message_log.h"
#include "log/printable_text.h"
#include "settings/settings_store.h"

int main(int argc, char* argv[]) {
  // Answered on the terminal, with or without a display.
  std::string error;
  std::string romFile;
  switch (tarnwick::ParseWindowOptions(argc - 1, argv + 1, &romFile, &error)) {
    case tarnwick::WindowCommand::Help:
      std::fputs(tarnwick::WindowUsage().c_str(), stdout);
      return 0;
    case tarnwick::WindowCommand::Version:
      std::fputs(tarnwick::WindowVersion().c_str(), stdout);
      return 0;
    case tarnwick::WindowCommand::Bad:
      std::fprintf(stderr, "tarnwick: %s\n%s", tarnwick::PrintableText(error).c_str(),
                   tarnwick::kWindowTryHelp);
      return 2;
    case tarnwick::WindowCommand::Run:
      break;
  }
  // The three process-wide objects, in this order; they go in the reverse one.
  tarnwick::ServerApp app(argc, argv);
  tarnwick::MessageLog log;
  tarnwick::SettingsStore settings;
  // Its settings, emulator image and loader: the program's folder when it runs
  // portable, else the user's places.
  return app.Run(log, settings, tarnwick::ProgramFolders(), romFile);
}
