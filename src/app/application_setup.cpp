/*
 * Builds the Qt application in a fixed order: it gives up when no display variable is set, names
 * the application, constructs it under a temporary message handler that turns a fatal platform
 * error into a failure exit, and then applies the style and the icon.
 */
#include "app/application_setup.h"

#include <QStyle>
#include <cstdio>
#include <cstdlib>

#include "ui/qt/program_icon.h"
#include "ui/qt/window_style.h"
#include "ui/resource_ids.h"

namespace tarnwick {
namespace {

constexpr char kNoDisplay[] =
    "Tarnwick: no display to open the window on (DISPLAY, WAYLAND_DISPLAY and "
    "QT_QPA_PLATFORM are not set)\n";

// A variable that is set but empty counts as not set.
bool DisplayNamed() {
  return !qEnvironmentVariableIsEmpty("DISPLAY") ||
         !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
         !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

// A platform plugin that cannot start is fatal to Qt: say so plainly and end
// with a failure status instead of aborting.
void PlatformFailure(QtMsgType type, const QMessageLogContext& /*context*/,
                     const QString& message) {
  std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "Tarnwick: the window cannot be opened on this display\n");
    // _Exit runs no destructors and need not flush streams, so this comes first.
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
  }
}

}  // namespace

// QApplication keeps the reference to argc, so argc and argv must outlive the result.
std::unique_ptr<QApplication> CreateApplication(int& argc, char** argv) {
  if (!DisplayNamed()) {
    std::fputs(kNoDisplay, stderr);
    return nullptr;
  }
  QCoreApplication::setApplicationName(QStringLiteral("Tarnwick"));
  QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0.0"));
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Tarnwick"));
  QGuiApplication::setDesktopFileName(QStringLiteral("tarnwick"));

  const QtMessageHandler previous = qInstallMessageHandler(PlatformFailure);
  auto application = std::make_unique<QApplication>(argc, argv);
  qInstallMessageHandler(previous);

  if (std::unique_ptr<QStyle> style = CreateWindowStyle()) {
    // The application owns its style from here on.
    QApplication::setStyle(style.release());
  }
  QApplication::setWindowIcon(ProgramIcon(res::kProgramIcon));
  return application;
}

}  // namespace tarnwick
