// Makes the window system ready once: the common controls and the rich edit 2.0 class.
#include "ui/win32/window_toolkit.h"

#include "ui/win32/windows_api.h"

#include <commctrl.h>

#include "control/program_identity.h"
#include "ui/win32/wide_text.h"

namespace tarnwick {

bool StartWindowToolkit(std::string* failure) {
  INITCOMMONCONTROLSEX classes = {};
  classes.dwSize = sizeof classes;
  classes.dwICC = ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES | ICC_INTERNET_CLASSES;
  if (InitCommonControlsEx(&classes) == FALSE) {
    *failure = "the common controls could not be made ready (InitCommonControlsEx: " +
               SystemErrorText(GetLastError()) + ")";
    return false;
  }
  // Kept for the process's life: the class lives in the library.
  if (LoadLibraryW(L"riched20.dll") == nullptr) {
    *failure = "the rich edit control of the log pane could not be loaded (riched20.dll: " +
               SystemErrorText(GetLastError()) + "); it is part of every Windows";
    return false;
  }
  return true;
}

void ShowStartFailure(const std::string& text) {
  // There is no owner window to pass yet, and the wide call needs both UTF-8 strings converted
  // first.
  MessageBoxW(nullptr, WideFromUtf8(text).c_str(), WideFromUtf8(kProductName).c_str(),
              MB_OK | MB_ICONERROR);
}

void ShowProgramText(const std::string& text) {
  MessageBoxW(nullptr, WideFromUtf8(text).c_str(), WideFromUtf8(kProductName).c_str(),
              MB_OK | MB_ICONINFORMATION);
}

}  // namespace tarnwick
