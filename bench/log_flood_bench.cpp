// What a flood of unknown datagrams from the console's own address costs the
// log: the lines it prints, the memory it takes and the time the program then
// needs to close, in the window (on Qt's offscreen platform, in this process)
// and in tarnwick-serve (run as a user runs it, its output on pipes): once
// with one datagram sent again and again, once with datagrams that differ.
//
// Only 127.0.0.1 is sent to, on a port that was free a moment ago.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "control/serving_session.h"
#include "log/message_log.h"
#include "settings/settings_store.h"
#include "system_probes.h"
#include "ui/main_dialog.h"
#include "ui/qt/modal_prompts.h"
#include "ui/qt/qt_dialog_backend.h"
#include "ui/resource_ids.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using tarnwick::bench::FreePort;
using tarnwick::bench::StatusKiB;

constexpr int kDatagrams = 300000;
// A kind that the protocol does not know: each is an "Unknown packet" line.
constexpr unsigned char kUnknown[12] = {7, 0, 0x34, 0x12, 9, 9, 0, 0, 0, 0, 0, 0};
// With it, each datagram's bytes 2 and 3 differ from the one before: no line
// repeats the last, as from a sender that varies its datagrams.
bool varied = false;
// How long the output must stay the same before it counts as settled.
constexpr auto kQuiet = std::chrono::milliseconds(2500);

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out);
}

// Sends the flood from 127.0.0.1, lightly paced so that few are lost in the
// server's receive buffer.
void Flood(int port) {
  const int client = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(static_cast<uint16_t>(port));
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  unsigned char datagram[sizeof kUnknown];
  std::memcpy(datagram, kUnknown, sizeof datagram);
  for (int i = 0; i < kDatagrams; ++i) {
    if (varied) {
      datagram[2] = static_cast<unsigned char>(i);
      datagram[3] = static_cast<unsigned char>(i >> 8);
    }
    sendto(client, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&server),
           sizeof server);
    if (i % 200 == 199) {
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  }
  close(client);
}

// The folder that both programs serve from.
std::string MakeFolder() {
  char pattern[] = "/tmp/tarnwick-flood-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    return "";
  }
  const std::string folder = std::string(pattern) + "/";
  WriteFile(folder + "n64emu.gcm", std::string(1 << 20, '\x11'));
  WriteFile(folder + "game.z64", std::string("\x80\x37\x12\x40", 4) + std::string(4092, '\x22'));
  return folder;
}

void WriteSettings(const std::string& folder, int port) {
  WriteFile(folder + "settings.ini",
            "[ GC Address ]\n127.0.0.1\n\n[ PC Address ]\n127.0.0.1\n\n[ PC Port ]\n" +
                std::to_string(port) + "\n\n[ N64 Rom Name ]\n" + folder + "game.z64\n\n");
}

// ---- the window -------------------------------------------------------------

class NoPrompts final : public tarnwick::ModalPrompts {
 public:
  void MessageBox(QWidget*, const QString&, const QString&) override {}
  bool OpenFileName(QWidget*, const QStringList&, const QString&, QString*) override {
    return false;
  }
  int RunDialog(QDialog&) override { return -1; }
};

struct Window {
  explicit Window(const std::string& folder)
      : dialog(backend, settings, log, {folder, folder, folder}) {}
  tarnwick::MessageLog log;
  tarnwick::SettingsStore settings;
  NoPrompts prompts;
  tarnwick::QtDialogBackend backend{prompts};
  tarnwick::MainDialog dialog;
};

int PaneLines(Window& window) {
  auto* pane = qobject_cast<QPlainTextEdit*>(window.backend.Control(tarnwick::res::kIdLog));
  return pane == nullptr ? -1 : pane->blockCount();
}

// What the pane shows at its end: its size and its last line. A pane that
// keeps its last lines changes there only.
QString PaneEnd(Window& window) {
  auto* pane = qobject_cast<QPlainTextEdit*>(window.backend.Control(tarnwick::res::kIdLog));
  if (pane == nullptr) {
    return {};
  }
  const QTextDocument* document = pane->document();
  return QString::number(document->characterCount()) + QLatin1Char(' ') +
         document->lastBlock().previous().text();
}

// Handles the window's events until the pane has not changed for kQuiet.
void Settle(Window& window) {
  QString end = PaneEnd(window);
  Clock::time_point changed = Clock::now();
  while (Clock::now() - changed < kQuiet) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    const QString now = PaneEnd(window);
    if (now != end) {
      end = now;
      changed = Clock::now();
    }
  }
}

// With `settle`, the pane takes everything before the close; else the window
// is closed as soon as the flood has been sent.
void MeasureWindow(const std::string& folder, bool settle) {
  const int port = FreePort();
  WriteSettings(folder, port);
  const long long startKiB = StatusKiB("self", "VmRSS");
  auto window = std::make_unique<Window>(folder);
  if (!window->dialog.Create()) {
    std::printf("window: cannot create\n");
    return;
  }
  window->backend.ShowWindow();
  QApplication::processEvents();
  qobject_cast<QPushButton*>(window->backend.Control(tarnwick::res::kIdRunRom))->click();
  QApplication::processEvents();
  if (!window->dialog.Control().IsRunning()) {
    std::printf("window: did not start serving\n");
    return;
  }
  const int linesBefore = PaneLines(*window);
  const long long servingKiB = StatusKiB("self", "VmRSS");
  std::atomic<bool> sent{false};
  std::thread flood([port, &sent] {
    Flood(port);
    sent = true;
  });
  const Clock::time_point floodStart = Clock::now();
  while (!sent) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  flood.join();
  const double floodMs = Milliseconds(Clock::now() - floodStart);
  if (settle) {
    Settle(*window);
  }
  const int lines = PaneLines(*window) - linesBefore;
  const long long floodedKiB = StatusKiB("self", "VmRSS");

  const Clock::time_point closeStart = Clock::now();
  window->backend.Window()->close();
  QApplication::processEvents();
  window.reset();
  const double closeMs = Milliseconds(Clock::now() - closeStart);
  std::printf(
      "window%s, closed %s: %d datagrams sent in %.0f ms; %d lines more in the pane; resident "
      "%lld "
      "KiB "
      "before the start, %lld KiB serving, %lld KiB after the flood; closed in %.0f ms\n",
      varied ? " (varied)" : "", settle ? "once the pane has settled" : "as the flood ends",
      kDatagrams, floodMs, lines, startKiB, servingKiB, floodedKiB, closeMs);
}

// ---- tarnwick-serve ---------------------------------------------------------

// Reads a descriptor until it closes, counting its lines.
class LineCounter {
 public:
  explicit LineCounter(int fd) : descriptor(fd), reader([this] { Run(); }) {}
  ~LineCounter() {
    Finish();
    close(descriptor);
  }
  // Waits for the end of the stream; the text read is whole then.
  void Finish() {
    if (reader.joinable()) {
      reader.join();
    }
  }
  const std::string& Text() const { return text; }
  LineCounter(const LineCounter&) = delete;
  LineCounter& operator=(const LineCounter&) = delete;
  long long Lines() const { return lines; }
  long long Bytes() const { return bytes; }

 private:
  void Run() {
    char buffer[65536];
    for (ssize_t got; (got = read(descriptor, buffer, sizeof buffer)) > 0;) {
      bytes += got;
      text.append(buffer, static_cast<size_t>(got));
      for (ssize_t i = 0; i < got; ++i) {
        lines += buffer[i] == '\n' ? 1 : 0;
      }
    }
  }
  int descriptor;
  std::atomic<long long> lines{0};
  std::atomic<long long> bytes{0};
  std::string text;
  std::thread reader;
};

// The unknown datagrams that `errors` tells of: a line each, and the counts
// of the lines that fold repeats.
long long Accounted(const std::string& errors) {
  long long told = 0;
  const std::string count = "Last message repeated ";
  for (size_t at = 0; at < errors.size();) {
    const size_t end = errors.find('\n', at);
    const std::string line = errors.substr(at, end == std::string::npos ? end : end - at);
    if (line.rfind("Unknown packet", 0) == 0) {
      ++told;
    } else if (line.rfind(count, 0) == 0) {
      told += std::atoll(line.c_str() + count.size());
    }
    at = end == std::string::npos ? errors.size() : end + 1;
  }
  return told;
}

// The program runs from the folder, as a portable one: its emulator image is there.
void MeasureServe(const std::string& folder, const std::string& built) {
  const std::string program = folder + "tarnwick-serve";
  std::filesystem::copy_file(built, program, std::filesystem::copy_options::overwrite_existing);
  const int port = FreePort();
  WriteSettings(folder, port);
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::vector<std::string> arguments = {program, "--settings", folder + "settings.ini",
                                        "--no-loader"};
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  if (spawned != 0) {
    std::printf("serve: cannot start %s\n", program.c_str());
    return;
  }
  const std::string id = std::to_string(pid);
  double stopMs = -1;
  long long linesBefore = 0;
  long long servingKiB = 0;
  long long floodedKiB = 0;
  long long peakKiB = 0;
  double floodMs = 0;
  long long lines = 0;
  long long accounted = 0;
  {
    LineCounter output(out[0]);
    LineCounter errors(err[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    linesBefore = output.Lines() + errors.Lines();
    servingKiB = StatusKiB(id, "VmRSS");
    const Clock::time_point floodStart = Clock::now();
    Flood(port);
    floodMs = Milliseconds(Clock::now() - floodStart);
    // Settled once nothing more comes for a while.
    long long seen = -1;
    Clock::time_point changed = Clock::now();
    while (Clock::now() - changed < kQuiet) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const long long now = output.Bytes() + errors.Bytes();
      if (now != seen) {
        seen = now;
        changed = Clock::now();
      }
    }
    floodedKiB = StatusKiB(id, "VmRSS");
    peakKiB = StatusKiB(id, "VmHWM");
    lines = output.Lines() + errors.Lines() - linesBefore;
    const Clock::time_point stopStart = Clock::now();
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    stopMs = Milliseconds(Clock::now() - stopStart);
    errors.Finish();
    accounted = Accounted(errors.Text());
  }
  std::printf(
      "tarnwick-serve%s: %d datagrams sent in %.0f ms; %lld lines printed; resident %lld KiB "
      "serving, %lld KiB after the flood (peak %lld KiB); SIGTERM ended it in %.0f ms; the "
      "lines and counts tell of %lld datagrams\n",
      varied ? " (varied)" : "", kDatagrams, floodMs, lines, servingKiB, floodedKiB, peakKiB,
      stopMs, accounted);
}

// Runs this program again for one measurement, so that each starts from a
// fresh process.
void RunAlone(const char* self, const char* what, const std::string& serve) {
  const std::string mode = what;
  std::vector<std::string> arguments = {self, "--only", mode, serve};
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) == 0) {
    waitpid(pid, nullptr, 0);
  }
}

}  // namespace

// Usage: log_flood_bench [TARNWICK-SERVE]; the program measured is the one
// built with this unless another is named.
int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--only") {
    const std::string mode = argv[2];
    const std::string folder = MakeFolder();
    if (folder.empty()) {
      return 1;
    }
    varied = mode.ends_with("-varied");
    if (mode.starts_with("serve")) {
      MeasureServe(folder, argv[3]);
    } else {
      qputenv("QT_QPA_PLATFORM", "offscreen");
      int qtArguments = 1;
      QApplication application(qtArguments, argv);
      MeasureWindow(folder, mode.starts_with("window-settled"));
    }
    std::filesystem::remove_all(folder);
    return 0;
  }
  const std::string serve = argc > 1 ? argv[1] : TARNWICK_SERVE_PROGRAM;
  for (const char* mode : {"window", "window-settled", "serve", "window-varied",
                           "window-settled-varied", "serve-varied"}) {
    RunAlone(argv[0], mode, serve);
  }
  return 0;
}
