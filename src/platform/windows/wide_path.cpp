// Converts paths and texts between UTF-8 and UTF-16 at the system's wide calls.
#include "platform/windows/wide_path.h"

#include <windows.h>

#include <cstring>

namespace tarnwick {

std::wstring Utf16FromUtf8(const char* text, int length) {
  if (text == nullptr || length <= 0) {
    return {};
  }
  const int units = MultiByteToWideChar(CP_UTF8, 0, text, length, nullptr, 0);
  if (units <= 0) {
    return {};
  }
  std::wstring wide(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, length, wide.data(), units);
  return wide;
}

std::string Utf8FromUtf16(const wchar_t* text, int length) {
  if (text == nullptr || length == 0) {
    return {};
  }
  if (length < 0) {
    length = static_cast<int>(std::wcslen(text));
  }
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) {
    return {};
  }
  std::string narrow(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, narrow.data(), bytes, nullptr, nullptr);
  return narrow;
}

std::wstring WidePath(const char* text) {
  if (text == nullptr || text[0] == '\0') {
    return {};
  }
  const int length = static_cast<int>(std::strlen(text));
  // Strict UTF-8 first: a name in another code page fails here as a whole.
  for (const UINT codePage : {static_cast<UINT>(CP_UTF8), static_cast<UINT>(CP_ACP)}) {
    const DWORD flags = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
    const int units = MultiByteToWideChar(codePage, flags, text, length, nullptr, 0);
    if (units > 0) {
      std::wstring wide(static_cast<size_t>(units), L'\0');
      MultiByteToWideChar(codePage, flags, text, length, wide.data(), units);
      return wide;
    }
  }
  return {};
}

std::wstring WidePath(const std::string& text) {
  return WidePath(text.c_str());
}

std::string SystemMessage(unsigned long number) {
  wchar_t text[512] = {};
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, number, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                      text, sizeof text / sizeof text[0], nullptr);
  std::string message = Utf8FromUtf16(text, static_cast<int>(length));
  while (!message.empty() && (message.back() == '\r' || message.back() == '\n' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? "Windows error " + std::to_string(number) : message;
}

}  // namespace tarnwick
