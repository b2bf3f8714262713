// The Win32 backend's prompts: the system's message box and open-file dialog.
#include "ui/win32/native_prompts.h"

#include <commdlg.h>

#include <vector>

#include "ui/file_filter.h"
#include "ui/win32/wide_text.h"

namespace tarnwick {
namespace {

// Room for the longest path the system's wide calls take.
constexpr DWORD kPathCharacters = 32768;

}  // namespace

int NativePrompts::MessageBox(HWND owner, const std::wstring& title, const std::wstring& text) {
  // What the window tells in a box is a warning: a value refused, settings
  // not saved or saved elsewhere.
  return MessageBoxW(owner, text.c_str(), title.c_str(), MB_OK | MB_ICONWARNING);
}

bool NativePrompts::OpenFileName(HWND owner, const std::wstring& filter, const std::wstring& folder,
                                 std::wstring* path) {
  std::vector<wchar_t> chosen(kPathCharacters, L'\0');
  OPENFILENAMEW request = {};
  // The older layout and no option flags: the read-only box is shown and the
  // name need not exist.
  request.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
  request.hwndOwner = owner;
  request.lpstrFilter = filter.c_str();
  request.nFilterIndex = 1;
  request.lpstrFile = chosen.data();
  request.nMaxFile = kPathCharacters;
  request.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  if (GetOpenFileNameW(&request) == 0) {
    return false;
  }
  *path = chosen.data();
  return true;
}

std::wstring OpenFileFilter(const char* filter) {
  std::wstring native;
  for (const FileFilterEntry& entry : ParseFileFilter(filter)) {
    native += WideFromUtf8(entry.name);
    native += L'\0';
    for (size_t i = 0; i < entry.patterns.size(); ++i) {
      if (i > 0) {
        native += L';';
      }
      native += WideFromUtf8(entry.patterns[i]);
    }
    native += L'\0';
  }
  native += L'\0';
  return native;
}

}  // namespace tarnwick
