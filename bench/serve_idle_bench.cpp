// What an idle tarnwick-serve costs: its wake-ups over ten seconds, with its
// output on a terminal (the live status line) and on pipes (plain lines),
// and how long it takes to end after SIGTERM while nothing reads its output
// (standard output, or both streams).
//
// The program runs from a folder of its own with a small emulator image and
// rom, bound to 127.0.0.1; nothing is sent to it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

#include "system_probes.h"

namespace {

constexpr int kIdleSeconds = 10;
// Looked at by the user: under this many wake-ups in the idle time.
constexpr int kWakeUpTarget = 10;

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out);
}

// Reads a descriptor until it closes, so that the program's output never waits.
class Drain {
 public:
  explicit Drain(int fd) : descriptor(fd), reader([this] { Run(); }) {}
  ~Drain() {
    reader.join();
    close(descriptor);
  }
  Drain(const Drain&) = delete;
  Drain& operator=(const Drain&) = delete;

 private:
  void Run() {
    char buffer[4096];
    while (read(descriptor, buffer, sizeof buffer) > 0) {
    }
  }
  int descriptor;
  std::thread reader;
};

struct Run {
  pid_t pid = -1;
  int output = -1;  // our end of its standard output
  int errors = -1;  // our end of its standard error
};

// Starts the program with standard output and error on a new terminal (one
// descriptor for both) or on two pipes.
// With `fullOutput`, the output pipe is full before the program starts, and
// with `fullErrors` the error pipe too. `extra` arguments follow the usual ones.
bool Start(const std::string& program, const std::string& folder, bool terminal, Run* run,
           bool fullOutput = false, const std::vector<std::string>& extra = {},
           bool fullErrors = false) {
  int childOut = -1;
  int childErr = -1;
  if (terminal) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
      return false;
    }
    childOut = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    childErr = childOut;
    run->output = master;
  } else {
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
      return false;
    }
    run->output = out[0];
    run->errors = err[0];
    for (const int end : {fullOutput ? out[1] : -1, fullErrors ? err[1] : -1}) {
      if (end < 0) {
        continue;
      }
      const int capacity = fcntl(end, F_SETPIPE_SZ, 4096);
      const std::string filler(static_cast<size_t>(capacity < 0 ? 65536 : capacity), 'x');
      if (write(end, filler.data(), filler.size()) != static_cast<ssize_t>(filler.size())) {
        return false;
      }
    }
    childOut = out[1];
    childErr = err[1];
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, childOut, 1);
  posix_spawn_file_actions_adddup2(&actions, childErr, 2);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::vector<std::string> arguments = {program, "--rom", "game.z64", "--no-loader"};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  const int result =
      posix_spawn(&run->pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(childOut);
  if (childErr != childOut) {
    close(childErr);
  }
  return result == 0;
}

void IdleWakeUps(const std::string& program, const std::string& folder, bool terminal) {
  Run run;
  if (!Start(program, folder, terminal, &run)) {
    std::printf("cannot start %s\n", program.c_str());
    return;
  }
  uint64_t wakeUps = 0;
  {
    Drain output(run.output);
    std::unique_ptr<Drain> errors;
    if (run.errors >= 0) {
      errors = std::make_unique<Drain>(run.errors);
    }
    // Past its start-up, which wakes it for its own reasons.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const uint64_t before = tarnwick::bench::ProcessContextSwitches(run.pid);
    std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
    wakeUps = tarnwick::bench::ProcessContextSwitches(run.pid) - before;
    kill(run.pid, SIGTERM);
    tarnwick::bench::EndsWithin(run.pid, 5000);
  }
  std::printf("idle on %-10s over %d s: %3llu wake-ups (target < %d): %s\n",
              terminal ? "a terminal" : "pipes", kIdleSeconds,
              static_cast<unsigned long long>(wakeUps), kWakeUpTarget,
              wakeUps < static_cast<uint64_t>(kWakeUpTarget) ? "met" : "NOT MET");
}

// Ends while its output pipe, or both pipes, are full and unread: the stop
// must not wait on them. A statistics line a second keeps text waiting on
// standard error too.
void StopWithUnreadOutput(const std::string& program, const std::string& folder, bool both) {
  // Looked at by the user: a stop ends the program within this time.
  constexpr long long kStopTargetMs = 100;
  Run run;
  if (!Start(program, folder, false, &run, true, {"--stats-every", "1"}, both)) {
    return;
  }
  std::unique_ptr<Drain> errors;
  if (!both) {
    errors = std::make_unique<Drain>(run.errors);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  kill(run.pid, SIGTERM);
  const long long ms = tarnwick::bench::EndsWithin(run.pid, 5000);
  close(run.output);
  if (both) {
    close(run.errors);
  }
  std::printf("SIGTERM with %s unread: ended in %lld ms (target < %lld): %s\n",
              both ? "both streams" : "standard output", ms, kStopTargetMs,
              ms >= 0 && ms < kStopTargetMs ? "met" : "NOT MET");
}

// Floods the server with small read requests while its output is full and
// unread ("Debug Mode" on: a line per request): its memory must stay put.
void FloodWithUnreadOutput(const std::string& program, const std::string& folder) {
  constexpr int kRequests = 200000;
  const int port = tarnwick::bench::FreePort();
  Run run;
  if (port == 0 || !Start(program, folder, false, &run, true,
                          {"--debug", "--set", "PC Port=" + std::to_string(port)})) {
    return;
  }
  Drain errors(run.errors);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const long long before = tarnwick::bench::StatusKiB(std::to_string(run.pid), "VmRSS");
  const int client = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(static_cast<uint16_t>(port));
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const unsigned char request[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32};
  for (int i = 0; i < kRequests; ++i) {
    sendto(client, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&server), sizeof server);
    if (i % 1000 == 999) {
      // Paced, so that the server's socket drops none of them.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const long long after = tarnwick::bench::StatusKiB(std::to_string(run.pid), "VmRSS");
  close(client);
  kill(run.pid, SIGTERM);
  const long long ms = tarnwick::bench::EndsWithin(run.pid, 5000);
  close(run.output);
  std::printf(
      "%d requests with standard output unread: resident %lld KiB before, %lld KiB after; "
      "SIGTERM then ended it in %lld ms\n",
      kRequests, before, after, ms);
}

}  // namespace

int main() {
  char pattern[] = "/tmp/tarnwick-idle-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    return 1;
  }
  const std::string folder = pattern;
  const std::string program = folder + "/tarnwick-serve";
  std::filesystem::copy_file(TARNWICK_SERVE_PROGRAM, program);
  WriteFile(folder + "/n64emu.gcm", std::string(1 << 20, '\x11'));
  // The big-endian rom magic first: a rom without it is refused.
  WriteFile(folder + "/game.z64", std::string("\x80\x37\x12\x40", 4) + std::string(4092, '\x22'));
  WriteFile(folder + "/settings.ini",
            "[ GC Address ]\n127.0.0.1\n\n[ PC Address ]\n127.0.0.1\n\n[ PC Port ]\n0\n\n");

  IdleWakeUps(program, folder, true);
  IdleWakeUps(program, folder, false);
  StopWithUnreadOutput(program, folder, false);
  StopWithUnreadOutput(program, folder, true);
  FloodWithUnreadOutput(program, folder);

  std::filesystem::remove_all(folder);
  return 0;
}
