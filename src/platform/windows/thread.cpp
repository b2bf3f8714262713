// The joinable thread on Windows, over CreateThread.
#include "platform/thread.h"

#include <windows.h>

#include <memory>
#include <new>

namespace tarnwick {
namespace {

// Start passes the entry and its argument to the new thread in a heap record, which RunLaunch
// frees once the entry returns. Join waits for that and closes the handle, after which Start works
// again; the destructor joins too, so it blocks while the entry runs.
struct Launch {
  Thread::Entry entry;
  void* argument;
};

DWORD WINAPI RunLaunch(void* raw) {
  const std::unique_ptr<Launch> launch(static_cast<Launch*>(raw));
  launch->entry(launch->argument);
  return 0;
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
  HANDLE created = CreateThread(nullptr, 0, RunLaunch, launch.get(), 0, nullptr);
  if (created == nullptr) {
    // No thread took the record, so `launch` still owns and frees it.
    return false;
  }
  static_cast<void>(launch.release());  // the new thread owns it now
  handle = reinterpret_cast<uintptr_t>(created);
  started = true;
  return true;
}

void Thread::Join() {
  if (!started) {
    return;
  }
  HANDLE thread = reinterpret_cast<HANDLE>(handle);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  handle = 0;
  started = false;
}

}  // namespace tarnwick
