// Calls handed from any thread to a window's thread by one posted message.
#include "ui/win32/posted_tasks.h"

#include <utility>

namespace tarnwick {

void PostedTasks::Open(HWND window) {
  std::lock_guard<std::mutex> held(lock);
  target = window;
}

void PostedTasks::Close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard<std::mutex> held(lock);
    target = nullptr;
    dropped.swap(waiting);
  }
  // The calls' captures are destroyed outside the lock.
}

bool PostedTasks::Post(std::function<void()> task) {
  if (!task) {
    return false;
  }
  std::lock_guard<std::mutex> held(lock);
  if (target == nullptr) {
    return false;
  }
  waiting.push_back(std::move(task));
  // One message wakes the window for all calls that wait. When it cannot be
  // posted (the thread's message queue is full) the call is dropped, so the
  // next call finds the list empty and posts again.
  if (waiting.size() == 1 && PostMessageW(target, kRunMessage, 0, 0) == 0) {
    waiting.pop_back();
    return false;
  }
  return true;
}

void PostedTasks::RunWaiting() {
  std::deque<std::function<void()>> due;
  {
    std::lock_guard<std::mutex> held(lock);
    due.swap(waiting);
  }
  for (std::function<void()>& task : due) {
    task();
  }
}

}  // namespace tarnwick
