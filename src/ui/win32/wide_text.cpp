// Converts between UTF-8 and UTF-16 for the window system, and gives a Win32 error's text.
#include "ui/win32/wide_text.h"

#include "platform/windows/wide_path.h"
#include "ui/win32/windows_api.h"

#include <cstring>

namespace tarnwick {

// The system layer's conversions, which the file calls use too.
std::wstring WideFromUtf8(const char* text) {
  return text == nullptr ? std::wstring()
                         : Utf16FromUtf8(text, static_cast<int>(std::strlen(text)));
}

std::wstring WideFromUtf8(const std::string& text) {
  return Utf16FromUtf8(text.data(), static_cast<int>(text.size()));
}

std::string Utf8FromWide(const wchar_t* text, int length) {
  return length <= 0 ? std::string() : Utf8FromUtf16(text, length);
}

std::string Utf8FromWide(const std::wstring& text) {
  return Utf8FromUtf16(text.c_str(), static_cast<int>(text.size()));
}

std::string SystemErrorText(unsigned long number) {
  wchar_t text[512] = {};
  // No arguments are supplied, so placeholders such as %1 must stay as they are. An unknown number
  // gives length 0, which ends as "Windows error (error N)".
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, number, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                      text, sizeof text / sizeof text[0], nullptr);
  std::string message = Utf8FromWide(text, static_cast<int>(length));
  // The system's texts end in a full stop and a line end.
  while (!message.empty() && (message.back() == '\r' || message.back() == '\n' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  if (message.empty()) {
    message = "Windows error";
  }
  return message + " (error " + std::to_string(number) + ")";
}

}  // namespace tarnwick
