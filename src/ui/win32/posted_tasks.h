// PostedTasks: calls from any thread run on a window's thread, never on a window that has gone.
#pragma once

#include "ui/win32/windows_api.h"

#include <deque>
#include <functional>
#include <mutex>

namespace tarnwick {

// Calls handed from any thread to a window's thread. A posted message wakes
// the window, which runs every call waiting by then; the message is posted
// under the lock that Close takes, so it never reaches a window that has
// gone (or another window that got its handle since): once closed, calls are
// dropped.
class PostedTasks {
 public:
  // The message that tells the window to run its calls.
  static constexpr UINT kRunMessage = WM_APP + 1;

  // From the window's thread, once the window exists.
  void Open(HWND window);
  // From the window's thread, before the window goes: drops waiting calls.
  void Close();
  // From any thread. False when the call was dropped.
  bool Post(std::function<void()> task);
  // On the window's thread, for kRunMessage: runs the calls waiting now, in
  // the order they came; those posted meanwhile get a message of their own.
  void RunWaiting();

 private:
  std::mutex lock;
  HWND target = nullptr;
  std::deque<std::function<void()>> waiting;
};

}  // namespace tarnwick
