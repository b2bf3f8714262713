// Text crossing between the program's UTF-8 and the UTF-16 of the system's wide calls.
#pragma once

#include <string>

namespace tarnwick {

// `text`, a UTF-8 path or name, in UTF-16 for a wide call, so that no name
// depends on the process's code page. Text that is no UTF-8 was written in
// the ANSI code page by a narrow call (a settings file of an older build):
// it is read in that code page instead.
std::wstring WidePath(const char* text);
std::wstring WidePath(const std::string& text);

// `length` UTF-8 bytes in UTF-16; bytes that are no UTF-8 become U+FFFD.
std::wstring Utf16FromUtf8(const char* text, int length);

// `length` UTF-16 units (-1: up to the zero) in UTF-8; a lone surrogate
// becomes U+FFFD.
std::string Utf8FromUtf16(const wchar_t* text, int length);

// The system's text for the Win32 error `number` in UTF-8, without its
// closing full stop and line end, or "Windows error N".
std::string SystemMessage(unsigned long number);

}  // namespace tarnwick
