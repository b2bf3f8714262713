// Text crossing between the program's UTF-8 and the window system's UTF-16.
#pragma once

#include <string>

namespace tarnwick {

// The window system speaks UTF-16 and the program UTF-8: every text crosses
// here. Bytes that are no UTF-8 become U+FFFD, so no text is ever cut short.
std::wstring WideFromUtf8(const char* text);
std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const wchar_t* text, int length);
std::string Utf8FromWide(const std::wstring& text);

// The system's text for a Win32 error number, with the number:
// "Access is denied (error 5)".
std::string SystemErrorText(unsigned long number);

}  // namespace tarnwick
