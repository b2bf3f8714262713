// What the kernel counts of this process's threads, read from /proc/self/task.
#include "thread_accounting.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace tarnwick::bench {

// Lists this process's threads and reads each one's running totals of context switches and
// processor time from its folder under /proc/self/task. An id from the listing is what the other
// two functions take, and a caller subtracts two readings to measure a span.
std::set<int> Tasks() {
  std::set<int> tasks;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    tasks.insert(std::atoi(entry.path().filename().c_str()));
  }
  return tasks;
}

uint64_t ContextSwitches(int task) {
  std::ifstream status("/proc/self/task/" + std::to_string(task) + "/status");
  std::string line;
  uint64_t switches = 0;
  while (std::getline(status, line)) {
    // Both prefixes are tested at the line's start, and their counts are added: 12 voluntary and 3
    // nonvoluntary give 15.
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
        line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
      switches += std::strtoull(line.c_str() + line.find(':') + 1, nullptr, 10);
    }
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
  for (int index = 3; fields >> field; ++index) {
    if (index == 14 || index == 15) {
      ticks += std::strtoull(field.c_str(), nullptr, 10);
    }
  }
  // Ticks become seconds through the system's tick rate: at 100 a second, 250 ticks are 2.5 s.
  return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace tarnwick::bench
