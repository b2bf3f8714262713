// NativePrompts: the Win32 backend's modal prompts, which tests replace.
#pragma once

#include "ui/win32/windows_api.h"

#include <string>

namespace tarnwick {

// The modal prompts of the Win32 backend: the system's message box and
// open-file dialog. Tests put in their own, so a window test never waits for
// an operator.
class NativePrompts {
 public:
  virtual ~NativePrompts() = default;
  // A message box with an OK button over `owner`; the button's id.
  virtual int MessageBox(HWND owner, const std::wstring& title, const std::wstring& text);
  // The open-file dialog with `filter` in the system's form (see
  // OpenFileFilter), opened in `folder` (the system's choice when empty);
  // true with the chosen full path when confirmed.
  virtual bool OpenFileName(HWND owner, const std::wstring& filter, const std::wstring& folder,
                            std::wstring* path);
};

// A filter of "name|patterns|...||" form in the open-file dialog's form:
// each name and its patterns ended by a NUL, the list by another.
std::wstring OpenFileFilter(const char* filter);

}  // namespace tarnwick
