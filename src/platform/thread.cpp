// The joinable thread on Linux, over pthreads.
#include "platform/thread.h"

#include <pthread.h>

#include <memory>

namespace tarnwick {
namespace {

// pthread_create passes a single pointer, so both values travel in one heap block that outlives
// Start's return.
struct Launch {
  Thread::Entry entry;
  void* argument;
};

void* RunLaunch(void* raw) {
  // Frees the block once the entry has returned.
  const std::unique_ptr<Launch> launch(static_cast<Launch*>(raw));
  launch->entry(launch->argument);
  return nullptr;
}

}  // namespace

Thread::~Thread() {
  Join();
}

bool Thread::Start(Entry entry, void* argument) {
  if (started || entry == nullptr) {
    return false;
  }
  auto launch = std::unique_ptr<Launch>(new (std::nothrow) Launch{entry, argument});
  if (!launch) {
    return false;
  }
  pthread_t created;
  if (pthread_create(&created, nullptr, RunLaunch, launch.get()) != 0) {
    return false;
  }
  // Released only after success; on the failure path above, `launch` still frees the block.
  static_cast<void>(launch.release());  // the new thread owns it now
  handle = created;
  started = true;
  return true;
}

void Thread::Join() {
  if (!started) {
    return;
  }
  pthread_join(static_cast<pthread_t>(handle), nullptr);
  // Makes a second Join, such as the destructor's, do nothing, and lets Start be used again.
  started = false;
}

}  // namespace tarnwick
