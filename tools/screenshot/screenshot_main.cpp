// Renders the main window into PNG files, each with a title bar drawn like
// a window manager's (the offscreen platform draws none):
//   tarnwick-screenshot IDLE.png [SERVING.png [OFFER.png]]
// IDLE as the program first shows; SERVING while it serves the rom disc of a
// generated emulator image and rom over 127.0.0.1 to a console-sim reading the
// rom's window at the default pacing,
// with the transfer statistics in the title; OFFER while it serves with
// "GC Address" at its default and a console-sim at 127.0.0.2 knocks, the
// offer to answer that console in the status line's place. Run with QT_QPA_PLATFORM=offscreen where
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
#include "platform/udp_socket.h"
#include "settings/setting_table.h"
#include "settings/settings_store.h"
#include "sources/rom_disc_source.h"
#include "ui/main_dialog.h"
#include "ui/qt/modal_prompts.h"
#include "ui/qt/program_icon.h"
#include "ui/qt/qt_dialog_backend.h"
#include "ui/resource_ids.h"

namespace {

constexpr int kTitleHeight = 28;
constexpr int32_t kRomBytes = 8 * 1024 * 1024;
constexpr char kRomName[] = "game.z64";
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

// The first port from the default "PC Port" up that 127.0.0.1 has free, so
// that the picture shows the port a user would see; 0 (any) when none is.
uint16_t FreePortFromDefault() {
  constexpr uint16_t kDefaultPort = 5173;
  for (uint16_t port = kDefaultPort; port < kDefaultPort + 100; ++port) {
    tarnwick::UdpSocket probe;
    if (probe.Open() &&
        probe.Bind({tarnwick::ParseIpv4Address("127.0.0.1"), tarnwick::HostToNetworkPort(port)})) {
      return port;
    }
  }
  return 0;
}

// A rom as a user picks one: a big-endian header with its title, then a
// pattern, so that the log's rom line reads as it does for a real rom.
std::string GeneratedRom() {
  std::string rom(kRomBytes, '\0');
  for (size_t i = 0; i < rom.size(); ++i) {
    rom[i] = static_cast<char>((i * 2654435761u) >> 11);
  }
  const unsigned char magic[] = {0x80, 0x37, 0x12, 0x40};
  rom.replace(0, sizeof magic, reinterpret_cast<const char*>(magic), sizeof magic);
  const std::string title = "TARNWICK DEMO       ";
  rom.replace(0x20, title.size(), title);
  return rom;
}

// Settings that serve the rom disc on 127.0.0.1 from a generated emulator
// image and rom next to this program.
bool PrepareServing(const std::string& directory, uint16_t port, bool consoleKnown = true) {
  // The image only needs to reach past the rom's window; what the console
  // reads lies inside the window.
  std::string image(tarnwick::RomWindowEnd, '\0');
  for (size_t i = 0; i < image.size(); i += 4096) {
    image[i] = static_cast<char>(i >> 12);
  }
  if (!WriteText(directory + tarnwick::EmulatorImageName, image) ||
      !WriteText(directory + kRomName, GeneratedRom())) {
    return false;
  }
  tarnwick::SettingsStore fixture;
  if (consoleKnown) {
    fixture.Set(tarnwick::Setting::GcAddress, "127.0.0.1");
  }
  fixture.Set(tarnwick::Setting::PcAddress, "127.0.0.1");
  fixture.SetInt(tarnwick::Setting::PcPort, port);
  fixture.Set(tarnwick::Setting::ImageType, tarnwick::ImageTypeText(tarnwick::ImageType::RomDisc));
  fixture.Set(tarnwick::Setting::N64RomName, (directory + kRomName).c_str());
  return fixture.Save((directory + "settings.ini").c_str());
}

// The window serving a console that "GC Address" (at its default) does not
// name: a console-sim at 127.0.0.2 asks, and the window offers to answer it.
bool OfferPicture(const std::string& directory, const tarnwick::SessionFolders& folders,
                  tarnwick::MessageLog& log, const QString& path) {
  if (!PrepareServing(directory, FreePortFromDefault(), false)) {
    std::fprintf(stderr, "cannot write the serving fixture in %s\n", directory.c_str());
    return false;
  }
  tarnwick::SettingsStore offerSettings;
  tarnwick::QtModalPrompts prompts;
  tarnwick::QtDialogBackend backend(prompts);
  tarnwick::MainDialog dialog(backend, offerSettings, log, folders);
  if (!dialog.Create()) {
    return false;
  }
  backend.ShowWindow();
  dialog.OnRunRom();
  tarnwick::sim::ConsoleSimOptions options;
  options.localAddress = "127.0.0.2";
  options.serverPort = dialog.Control().Server().BoundPort();
  options.replyTimeoutMs = 50;
  options.maxRetries = 1;
  tarnwick::sim::ConsoleSim console;
  if (!dialog.Control().IsRunning() || !console.Open(options)) {
    std::fprintf(stderr, "serving for the offer's screenshot failed\n");
    return false;
  }
  std::thread knock([&console] {
    std::vector<uint8_t> read;
    console.Read(tarnwick::RomWindowStart, 4096, 4096, &read, nullptr);
  });
  knock.join();
  ProcessEventsFor(500);
  const bool shown = backend.IsControlShown(tarnwick::res::kIdOfferAccept);
  if (!shown) {
    std::fprintf(stderr, "no offer was shown: does 127.0.0.2 send as itself here?\n");
  }
  const bool saved = shown && SaveWithTitle(*backend.Window(), path);
  dialog.OnRunRom();
  log.DetachView();
  return saved;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: %s IDLE.png [SERVING.png [OFFER.png]]\n", argv[0]);
    return 2;
  }
  const QString idlePath = QString::fromLocal8Bit(argv[1]);
  const QString servingPath = argc >= 3 ? QString::fromLocal8Bit(argv[2]) : QString();
  const QString offerPath = argc == 4 ? QString::fromLocal8Bit(argv[3]) : QString();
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

  if (!PrepareServing(directory, FreePortFromDefault())) {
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
      console.Read(tarnwick::RomWindowStart, kRomBytes, 65536, &read, nullptr);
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
  if (status == 0 && !offerPath.isEmpty()) {
    status = OfferPicture(directory, folders, log, offerPath) ? 0 : 1;
  }
  std::filesystem::remove(std::string(directory) + "settings.ini");
  std::filesystem::remove(std::string(directory) + tarnwick::EmulatorImageName);
  std::filesystem::remove(std::string(directory) + kRomName);
  return status;
}
