// The window program on Windows: the disc server with its main window.
#include <windows.h>

#include "app/win32/server_app.h"
#include "control/serving_session.h"
#include "log/message_log.h"
#include "settings/settings_store.h"

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPSTR /*commandLine*/,
                   int /*show*/) {
  // The three process-wide objects, in this order; they go in the reverse one.
  tarnwick::ServerApp app;
  tarnwick::MessageLog log;
  tarnwick::SettingsStore settings;
  // Its settings, emulator image and loader live in the program's folder, or
  // in the user's places when that folder is not its own.
  return app.Run(log, settings, tarnwick::ProgramFolders());
}
