// The window program's run on Qt: the application, the Qt dialog backend and the main window.
#include "app/server_app.h"

#include "app/application_setup.h"
#include "ui/main_dialog.h"
#include "ui/qt/modal_prompts.h"
#include "ui/qt/qt_dialog_backend.h"

namespace tarnwick {

ServerApp::ServerApp(int& argumentCount, char** arguments) : argc(argumentCount), argv(arguments) {}

ServerApp::~ServerApp() = default;

int ServerApp::Run(MessageLog& log, SettingsStore& settings, const SessionFolders& folders,
                   const std::string& romFile) {
  application = CreateApplication(argc, argv);
  if (application == nullptr) {
    return 1;
  }
  QtModalPrompts prompts;
  QtDialogBackend backend(prompts);
  MainDialog dialog(backend, settings, log, folders);
  dialog.ChooseRomAtStart(romFile);
  if (dialog.DoModal() < 0) {
    return 1;
  }
  return 0;
}

}  // namespace tarnwick
