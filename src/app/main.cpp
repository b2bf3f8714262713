// The window program: the disc server with its main window.
#include "app/server_app.h"
#include "control/serving_session.h"
#include "log/message_log.h"
#include "settings/settings_store.h"

int main(int argc, char* argv[]) {
  // The three process-wide objects, in this order; they go in the reverse one.
  tarnwick::ServerApp app(argc, argv);
  tarnwick::MessageLog log;
  tarnwick::SettingsStore settings;
  // Its settings, emulator image and loader all live in the program's folder.
  return app.Run(log, settings, tarnwick::ProgramFolders());
}
