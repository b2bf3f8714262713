// The Win32 window tests' fixture: recording prompts and events, and the message loop run.
#include "win32_window_fixture.h"

#include <chrono>

namespace tarnwick::test {

// Lets a single test thread stand in for the program's message loop: PumpUntil alternates
// PumpWaiting with a check of the test's condition, so window procedures run between the checks.
// RecordingPrompts answers from its members without a modal loop, so a handler that asks for a
// prompt goes on within the same dispatch.
void PumpWaiting() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

bool PumpUntil(const std::function<bool()>& done, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    PumpWaiting();
    // Checked before the deadline, so the condition is tried at least once even with `seconds` at
    // 0.
    if (done()) {
      return true;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    // Wakes on any message or after 10 ms, so a condition that changes without a message is still
    // noticed.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

int RecordingPrompts::MessageBox(HWND /*owner*/, const std::wstring& title,
                                 const std::wstring& text) {
  titles.push_back(title);
  messages.push_back(text);
  return IDOK;
}

bool RecordingPrompts::OpenFileName(HWND /*owner*/, const std::wstring& filter,
                                    const std::wstring& folder, std::wstring* path) {
  filters.push_back(filter);
  folders.push_back(folder);
  // On a cancel `path` keeps what the caller had in it.
  if (chosen.empty()) {
    return false;
  }
  *path = chosen;
  return true;
}

std::wstring ClassNameOf(HWND window) {
  wchar_t name[256] = {};
  const int length = GetClassNameW(window, name, sizeof name / sizeof name[0]);
  return std::wstring(name, length > 0 ? static_cast<size_t>(length) : 0);
}

}  // namespace tarnwick::test
