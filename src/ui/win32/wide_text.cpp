// Converts between UTF-8 and UTF-16 for the window system, and gives a Win32 error's text.
#include "ui/win32/wide_text.h"

#include "ui/win32/windows_api.h"

#include <cstring>

namespace tarnwick {

std::wstring WideFromUtf8(const char* text) {
  if (text == nullptr || text[0] == '\0') {
    return {};
  }
  const int bytes = static_cast<int>(std::strlen(text));
  const int length = MultiByteToWideChar(CP_UTF8, 0, text, bytes, nullptr, 0);
  if (length <= 0) {
    return {};
  }
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, bytes, wide.data(), length);
  return wide;
}

std::wstring WideFromUtf8(const std::string& text) {
  return WideFromUtf8(text.c_str());
}

std::string Utf8FromWide(const wchar_t* text, int length) {
  if (text == nullptr || length <= 0) {
    return {};
  }
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) {
    return {};
  }
  std::string narrow(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, narrow.data(), bytes, nullptr, nullptr);
  return narrow;
}

std::string Utf8FromWide(const std::wstring& text) {
  return Utf8FromWide(text.c_str(), static_cast<int>(text.size()));
}

std::string SystemErrorText(unsigned long number) {
  wchar_t text[512] = {};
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
