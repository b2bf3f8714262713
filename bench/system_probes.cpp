// What the benchmarks read of the system, from /proc and a probing socket.
#include "system_probes.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

namespace tarnwick::bench {

// Reads counters of threads and processes from the text files of /proc, finds free loopback ports
// by binding a socket for a moment, and waits for a child to end. The counters are running totals,
// so a caller takes one before and one after a span and subtracts. Nothing is kept between calls.
std::set<int> Tasks() {
  std::set<int> tasks;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    tasks.insert(std::atoi(entry.path().filename().c_str()));
  }
  return tasks;
}

namespace {

// Adds both kinds of switch. A file that cannot be opened, as when the thread has just ended,
// yields no lines and so counts 0.
uint64_t SwitchesIn(const std::filesystem::path& status) {
  std::ifstream lines(status);
  std::string line;
  uint64_t switches = 0;
  while (std::getline(lines, line)) {
    // rfind with position 0 tests only the start of the line, so "nonvoluntary_..." does not match
    // the first prefix.
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
        line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
      switches += std::strtoull(line.c_str() + line.find(':') + 1, nullptr, 10);
    }
  }
  return switches;
}

// Port 0 in the zeroed address makes the kernel choose a free port, which getsockname then reads
// back. The port is released before the return, so another process may take it first.
int FreeLoopbackPort(int type) {
  const int probe = socket(AF_INET, type, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  close(probe);
  return port;
}

}  // namespace

uint64_t ContextSwitches(int task) {
  return SwitchesIn("/proc/self/task/" + std::to_string(task) + "/status");
}

uint64_t ProcessContextSwitches(int pid) {
  uint64_t switches = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  // With the error code, a process that is gone gives an empty walk and the sum 0 instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(tasks, error)) {
    switches += SwitchesIn(entry.path() / "status");
  }
  return switches;
}

double ProcessorSeconds(int task) {
  std::ifstream stat("/proc/self/task/" + std::to_string(task) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // Fields after the command name, which is in parentheses and may hold blanks.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  uint64_t ticks = 0;
  // The text after the last ")" begins at field 3, the state; 14 and 15 are user and system time
  // in clock ticks.
  for (int index = 3; fields >> field; ++index) {
    if (index == 14 || index == 15) {
      ticks += std::strtoull(field.c_str(), nullptr, 10);
    }
  }
  return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long long StatusKiB(const std::string& pid, const char* field) {
  std::ifstream status("/proc/" + pid + "/status");
  // The colon makes the whole name match, not just a longer name's beginning.
  const std::string start = std::string(field) + ":";
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(start, 0) == 0) {
      return std::atoll(line.c_str() + start.size());
    }
  }
  return -1;
}

int FreePort() {
  return FreeLoopbackPort(SOCK_DGRAM);
}

int FreeTcpPort() {
  return FreeLoopbackPort(SOCK_STREAM);
}

// `pid` must be a child not yet reaped, as waitpid answers only for those.
long long EndsWithin(int pid, int limitMs) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      return std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::steady_clock::now() - start)
          .count();
    }
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(limitMs)) {
      kill(pid, SIGKILL);
      // Waits without WNOHANG, so that the killed child is reaped too.
      waitpid(pid, nullptr, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace tarnwick::bench
