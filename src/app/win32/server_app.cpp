// The window program's run on Windows: the toolkit, the Win32 backend and the main window.
#include "app/win32/server_app.h"

#include <string>

#include "ui/main_dialog.h"
#include "ui/win32/native_prompts.h"
#include "ui/win32/win32_dialog_backend.h"
#include "ui/win32/window_toolkit.h"

namespace tarnwick {

int ServerApp::Run(MessageLog& log, SettingsStore& settings, const SessionFolders& folders,
                   const std::string& romFile) {
  std::string failure;
  if (!StartWindowToolkit(&failure)) {
    ShowStartFailure("Tarnwick cannot open its window: " + failure + ".");
    return 1;
  }
  NativePrompts prompts;
  Win32DialogBackend backend(prompts);
  MainDialog dialog(backend, settings, log, folders);
  dialog.ChooseRomAtStart(romFile);
  if (dialog.DoModal() < 0) {
    ShowStartFailure("Tarnwick cannot open its window: " + backend.CreateFailure() + ".");
    return 1;
  }
  return 0;
}

}  // namespace tarnwick
