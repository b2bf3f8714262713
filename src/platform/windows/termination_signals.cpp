// The console's interrupt and close requests on Windows, taken by a wait through an event.
#include "platform/termination_signals.h"

#include <io.h>
#include <windows.h>

#include <atomic>

#include "platform/event.h"

namespace tarnwick {
namespace {

// The console's requests arrive on a thread of the system's: they are noted
// here and the waiting thread is woken through the event.
HANDLE requestArrived = nullptr;
std::atomic<const char*> requestName{nullptr};
// Set when the requests are released, so that a closing console waits for the
// program's own stop before the system ends the process.
HANDLE released = nullptr;

// The system ends the process soon after a close, log-off or shutdown
// request; the program's stop is waited for up to this long.
constexpr DWORD kStopWaitMilliseconds = 4000;

BOOL WINAPI OnConsoleRequest(DWORD kind) {
  const char* name = nullptr;
  switch (kind) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      name = "SIGINT";
      break;
    case CTRL_CLOSE_EVENT:
      name = "SIGHUP";  // the console went, as a closed terminal does
      break;
    default:
      name = "SIGTERM";
      break;
  }
  requestName.store(name);
  SetEvent(requestArrived);
  if (kind == CTRL_CLOSE_EVENT || kind == CTRL_LOGOFF_EVENT || kind == CTRL_SHUTDOWN_EVENT) {
    WaitForSingleObject(released, kStopWaitMilliseconds);
  }
  return TRUE;
}

}  // namespace

TerminationSignals::~TerminationSignals() {
  if (handle >= 0) {
    SetConsoleCtrlHandler(OnConsoleRequest, FALSE);
    SetEvent(released);
  }
}

bool TerminationSignals::Take() {
  if (handle >= 0) {
    return true;
  }
  if (requestArrived == nullptr) {
    requestArrived = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    released = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  if (requestArrived == nullptr || released == nullptr) {
    return false;
  }
  // A request noted for an earlier holder is not this one's.
  ResetEvent(requestArrived);
  ResetEvent(released);
  if (SetConsoleCtrlHandler(OnConsoleRequest, TRUE) == 0) {
    return false;
  }
  handle = 1;
  return true;
}

// Writes here wait for their reader (see StandardStream), so there is no room
// to wait for.
int TerminationSignals::Wait(const Event& wake, int milliseconds, const char** name,
                             std::span<const int> /*roomFor*/) {
  if (handle < 0) {
    return -1;
  }
  HANDLE waited[2] = {requestArrived, static_cast<HANDLE>(wake.NativeHandle())};
  const DWORD count = wake.IsOpen() ? 2 : 1;
  const DWORD timeout = milliseconds < 0 ? INFINITE : static_cast<DWORD>(milliseconds);
  const DWORD result = WaitForMultipleObjects(count, waited, FALSE, timeout);
  if (result == WAIT_FAILED) {
    return -1;
  }
  if (result != WAIT_OBJECT_0) {
    return 0;
  }
  if (name != nullptr) {
    *name = requestName.load();
  }
  return 1;
}

bool IsTerminal(int stream) {
  return _isatty(stream) != 0;
}

}  // namespace tarnwick
