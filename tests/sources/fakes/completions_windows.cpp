// The fake drive's later completions on Windows, ended without a join under the loader lock.
#include <windows.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "fakes/completions.h"

namespace tarnwick::test {
namespace {

struct Completion {
  std::thread thread;
  std::atomic<bool> done{false};
};

// Never destroyed: static destructors run at unload, perhaps before the
// library's own clean-up that ends these threads.
std::vector<std::unique_ptr<Completion>>& Completions() {
  static auto* all = new std::vector<std::unique_ptr<Completion>>;
  return *all;
}

// After its work a thread only leaves; this is time enough for that.
constexpr DWORD kLeaveMilliseconds = 20;

}  // namespace

void CompleteLater(std::function<void()> work) {
  auto completion = std::make_unique<Completion>();
  Completion* running = completion.get();
  running->thread = std::thread([running, job = std::move(work)]() mutable {
    job();
    job = nullptr;
    running->done = true;
  });
  Completions().push_back(std::move(completion));
}

void EndCompletions(bool unloading) {
  for (const auto& completion : Completions()) {
    if (!unloading) {
      completion->thread.join();
      continue;
    }
    // A thread cannot end while the loader lock is held here: its work is
    // waited for, and the thread left to leave on its own.
    while (!completion->done) {
      Sleep(1);
    }
    completion->thread.detach();
    Sleep(kLeaveMilliseconds);
  }
  Completions().clear();
}

}  // namespace tarnwick::test
