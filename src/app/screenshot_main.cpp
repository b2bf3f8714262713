// Renders the main window as the program first shows it into a PNG file:
// screenshot PATH. Run with QT_QPA_PLATFORM=offscreen where there is no display.
#include <QPixmap>
#include <cstdio>

#include "app/application_setup.h"
#include "log/message_log.h"
#include "settings/settings_store.h"
#include "ui/main_dialog.h"
#include "ui/qt/modal_prompts.h"
#include "ui/qt/qt_dialog_backend.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PATH.png\n", argv[0]);
    return 2;
  }
  const QString path = QString::fromLocal8Bit(argv[1]);
  tarnwick::MessageLog log;
  tarnwick::SettingsStore settings;
  std::unique_ptr<QApplication> application = tarnwick::CreateApplication(argc, argv);
  if (application == nullptr) {
    return 1;
  }
  tarnwick::QtModalPrompts prompts;
  tarnwick::QtDialogBackend backend(prompts);
  tarnwick::MainDialog dialog(backend, settings, log);
  if (!dialog.Create()) {
    std::fprintf(stderr, "the main window could not be built\n");
    return 1;
  }
  backend.ShowWindow();
  QApplication::processEvents();
  if (!backend.Window()->grab().save(path, "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
