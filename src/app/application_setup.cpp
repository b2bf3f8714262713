// Makes the window program's Qt application, or says plainly that there is no display for it.
#include "app/application_setup.h"

#include <QStyle>
#include <cstdio>
#include <cstdlib>

#include "control/program_identity.h"
#include "ui/qt/program_icon.h"
#include "ui/qt/window_style.h"
#include "ui/resource_ids.h"

namespace tarnwick {
namespace {

constexpr char kNoDisplay[] =
    "tarnwick: no display to open the window on (DISPLAY, WAYLAND_DISPLAY and "
    "QT_QPA_PLATFORM are not set, nor -platform given); tarnwick-serve serves without one\n";

// A display named by the environment, or a platform named by Qt's own
// option ("-platform offscreen"), which Qt reads with one dash or two.
bool DisplayNamed(int argc, char** argv) {
  for (int index = 1; index + 1 < argc; ++index) {
    const QByteArrayView argument(argv[index]);
    if (argument == "-platform" || argument == "--platform") {
      return true;
    }
  }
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

std::unique_ptr<QApplication> CreateApplication(int& argc, char** argv) {
  if (!DisplayNamed(argc, argv)) {
    std::fputs(kNoDisplay, stderr);
    return nullptr;
  }
  QCoreApplication::setApplicationName(QString::fromLatin1(kProductName));
  QCoreApplication::setApplicationVersion(QString::fromLatin1(kProductVersion));
  QGuiApplication::setApplicationDisplayName(QString::fromLatin1(kProductName));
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
