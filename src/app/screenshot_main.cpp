// Renders the main window into PNG files, each with a title bar drawn like
// a window manager's (the offscreen platform draws none):
//   tarnwick-screenshot IDLE.png [SERVING.png]
// IDLE as the program first shows; SERVING while it serves a generated disc
// image over 127.0.0.1 to a console-sim reading it at the default pacing,
// with the transfer statistics in the title. Run with QT_QPA_PLATFORM=offscreen where
// there is no display.
#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPixmap>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/application_setup.h"
#include "console_sim.h"
#include "log/message_log.h"
#include "platform/program_directory.h"
#include "settings/setting_table.h"
#include "settings/settings_store.h"
#include "ui/main_dialog.h"
#include "ui/qt/modal_prompts.h"
#include "ui/qt/program_icon.h"
#include "ui/qt/qt_dialog_backend.h"
#include "ui/resource_ids.h"

namespace {

constexpr int kTitleHeight = 28;
constexpr int32_t kDiscBytes = 24 * 1024 * 1024;
// How long the console reads before the picture is taken.
constexpr int kReadingMilliseconds = 2500;

// The window's contents under a plain title bar with its icon and title.
bool SaveWithTitle(QWidget& window, const QString& path) {
  const QPixmap contents = window.grab();
  QPixmap framed(contents.width(), contents.height() + kTitleHeight);
  framed.fill(QColor(0x3c, 0x3f, 0x46));
  QPainter painter(&framed);
  const QIcon icon = tarnwick::ProgramIcon(tarnwick::res::kProgramIcon);
  painter.drawPixmap(6, (kTitleHeight - 16) / 2, icon.pixmap(16, 16));
  painter.setPen(Qt::white);
  QFont font = window.font();
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(QRect(28, 0, contents.width() - 34, kTitleHeight),
                   Qt::AlignVCenter | Qt::AlignLeft, window.windowTitle());
  painter.drawPixmap(0, kTitleHeight, contents);
  painter.end();
  return framed.save(path, "PNG");
}

void ProcessEventsFor(int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
}

bool WriteText(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && written;
}

// Settings that serve a generated image on 127.0.0.1, next to this program.
bool PrepareServing(const std::string& directory) {
  std::vector<char> disc(kDiscBytes);
  for (size_t i = 0; i < disc.size(); ++i) {
    disc[i] = static_cast<char>((i * 2654435761u) >> 13);
  }
  if (!WriteText(directory + "disc.gcm", std::string(disc.data(), disc.size()))) {
    return false;
  }
  tarnwick::SettingsStore fixture;
  fixture.Add(tarnwick::SettingName(tarnwick::Setting::GcAddress), "127.0.0.1");
  fixture.Add(tarnwick::SettingName(tarnwick::Setting::PcAddress), "127.0.0.1");
  fixture.Add(tarnwick::SettingName(tarnwick::Setting::PcPort), "0");
  fixture.Add(tarnwick::SettingName(tarnwick::Setting::ImageType),
              tarnwick::ImageTypeText(tarnwick::ImageType::File));
  fixture.Add(tarnwick::SettingName(tarnwick::Setting::ImageName),
              (directory + "disc.gcm").c_str());
  return fixture.Save((directory + "settings.ini").c_str());
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s IDLE.png [SERVING.png]\n", argv[0]);
    return 2;
  }
  const QString idlePath = QString::fromLocal8Bit(argv[1]);
  const QString servingPath = argc == 3 ? QString::fromLocal8Bit(argv[2]) : QString();
  char directory[4096];
  if (!tarnwick::GetProgramDirectory(directory, sizeof directory)) {
    return 1;
  }
  // The fixtures below lie in the program's own folder, as a user's would.
  const tarnwick::SessionFolders folders{directory, directory, directory};
  tarnwick::MessageLog log;
  tarnwick::SettingsStore settings;
  std::unique_ptr<QApplication> application = tarnwick::CreateApplication(argc, argv);
  if (application == nullptr) {
    return 1;
  }
  {
    tarnwick::QtModalPrompts prompts;
    tarnwick::QtDialogBackend backend(prompts);
    tarnwick::MainDialog dialog(backend, settings, log, folders);
    if (!dialog.Create()) {
      std::fprintf(stderr, "the main window could not be built\n");
      return 1;
    }
    backend.ShowWindow();
    QApplication::processEvents();
    if (!SaveWithTitle(*backend.Window(), idlePath)) {
      std::fprintf(stderr, "cannot write %s\n", argv[1]);
      return 1;
    }
    log.DetachView();
  }
  if (servingPath.isEmpty()) {
    return 0;
  }

  if (!PrepareServing(directory)) {
    std::fprintf(stderr, "cannot write the serving fixture in %s\n", directory);
    return 1;
  }
  int status = 0;
  {
    tarnwick::SettingsStore servingSettings;
    tarnwick::QtModalPrompts prompts;
    tarnwick::QtDialogBackend backend(prompts);
    tarnwick::MainDialog dialog(backend, servingSettings, log, folders);
    if (!dialog.Create()) {
      return 1;
    }
    backend.ShowWindow();
    dialog.OnRunRom();
    tarnwick::sim::ConsoleSimOptions options;
    options.serverPort = dialog.Control().Server().BoundPort();
    // Gives up soon once the server stops under it.
    options.replyTimeoutMs = 50;
    options.maxRetries = 1;
    tarnwick::sim::ConsoleSim console;
    if (!dialog.Control().IsRunning() || !console.Open(options)) {
      std::fprintf(stderr, "serving for the screenshot failed\n");
      return 1;
    }
    std::thread reader([&console] {
      std::vector<uint8_t> read;
      console.Read(0, kDiscBytes, 65536, &read, nullptr);
    });
    ProcessEventsFor(kReadingMilliseconds);
    if (!SaveWithTitle(*backend.Window(), servingPath)) {
      std::fprintf(stderr, "cannot write %s\n", argv[2]);
      status = 1;
    }
    dialog.OnRunRom();
    reader.join();
    log.DetachView();
  }
  std::filesystem::remove(std::string(directory) + "settings.ini");
  std::filesystem::remove(std::string(directory) + "disc.gcm");
  return status;
}
