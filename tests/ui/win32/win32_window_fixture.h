// The Win32 window tests' fixture: a message loop run, recorded notifications and prompts.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "backend_contract.h"
#include "ui/dialog_backend.h"
#include "ui/win32/native_prompts.h"
#include "ui/win32/windows_api.h"

namespace tarnwick::test {

// Runs the messages of this thread until `done` holds or `seconds` pass;
// false when they passed first. Only a fault waits that long.
bool PumpUntil(const std::function<bool()>& done, int seconds = 20);
// Runs the messages waiting now.
void PumpWaiting();

// Prompts that answer at once: the texts asked are kept, the file name is
// the one preset (or a cancel when empty).
class RecordingPrompts final : public NativePrompts {
 public:
  int MessageBox(HWND owner, const std::wstring& title, const std::wstring& text) override;
  bool OpenFileName(HWND owner, const std::wstring& filter, const std::wstring& folder,
                    std::wstring* path) override;

  std::vector<std::wstring> titles;
  std::vector<std::wstring> messages;
  std::vector<std::wstring> filters;
  std::vector<std::wstring> folders;
  std::wstring chosen;
};

// A window's class name, as the system reports it.
std::wstring ClassNameOf(HWND window);

}  // namespace tarnwick::test
