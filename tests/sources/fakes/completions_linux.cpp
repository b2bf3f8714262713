// The fake drive's later completions on Linux, on std::thread, joined at the end.
#include <thread>
#include <vector>

#include "fakes/completions.h"

namespace tarnwick::test {
namespace {

std::vector<std::thread>& Completers() {
  static std::vector<std::thread> threads;
  return threads;
}

}  // namespace

void CompleteLater(std::function<void()> work) {
  Completers().emplace_back(std::move(work));
}

void EndCompletions(bool /*unloading*/) {
  for (std::thread& thread : Completers()) {
    thread.join();
  }
  Completers().clear();
}

}  // namespace tarnwick::test
