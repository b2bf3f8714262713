// The manual-reset event on Windows, over an event object.
#include "platform/event.h"

#include <windows.h>

namespace tarnwick {
namespace {

HANDLE AsHandle(intptr_t value) {
  return reinterpret_cast<HANDLE>(value);
}

}  // namespace

Event::~Event() {
  Close();
}

bool Event::Create() {
  Close();
  // Manual reset: the event stays signalled until reset, whoever waits.
  HANDLE created = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (created == nullptr) {
    lastError = static_cast<int>(GetLastError());
    return false;
  }
  handle = reinterpret_cast<intptr_t>(created);
  return true;
}

bool Event::Reset() {
  return handle >= 0 && ResetEvent(AsHandle(handle)) != 0;
}

bool Event::Signal() {
  return handle >= 0 && SetEvent(AsHandle(handle)) != 0;
}

int Event::WaitFor(int milliseconds) {
  if (handle < 0) {
    return -1;
  }
  const DWORD timeout = milliseconds < 0 ? INFINITE : static_cast<DWORD>(milliseconds);
  switch (WaitForSingleObject(AsHandle(handle), timeout)) {
    case WAIT_OBJECT_0:
      return 1;
    case WAIT_TIMEOUT:
      return 0;
    default:
      return -1;
  }
}

int Event::WaitUntil(std::chrono::steady_clock::time_point deadline) {
  // Waits count whole milliseconds here: rounded up, and again until the
  // deadline has passed, so that an early wake-up still pauses to it.
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return handle < 0 ? -1 : 0;
    }
    const int result = WaitFor(static_cast<int>(left.count()));
    if (result != 0) {
      return result;
    }
  }
}

bool Event::Wait() {
  return WaitFor(-1) == 1;
}

void Event::Close() {
  if (handle >= 0) {
    CloseHandle(AsHandle(handle));
    handle = -1;
  }
}

void* Event::NativeHandle() const {
  return handle >= 0 ? AsHandle(handle) : nullptr;
}

bool PausesKeepSubMillisecondDeadlines() {
  return false;
}

}  // namespace tarnwick
