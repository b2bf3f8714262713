// Standard output and error on Windows, consoles and pipes, lines ending in CR LF.
#include "platform/standard_stream.h"

#include <io.h>
#include <windows.h>

#include <string>

#include "platform/windows/wide_path.h"

namespace tarnwick {

namespace {

// `text` with CR LF line ends.
std::string WithCrLf(const std::string& text) {
  std::string converted;
  converted.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
      converted += '\r';
    }
    converted += text[i];
  }
  return converted;
}

// Writes `text` whole to `handle`: as UTF-16 to a console, whose code page
// need not be UTF-8, as UTF-8 bytes to a file or pipe.
bool WriteWhole(HANDLE handle, const std::string& text) {
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode) != 0) {
    const std::wstring wide = Utf16FromUtf8(text.data(), static_cast<int>(text.size()));
    DWORD written = 0;
    return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) !=
               0 &&
           written == wide.size();
  }
  size_t done = 0;
  while (done < text.size()) {
    DWORD written = 0;
    if (WriteFile(handle, text.data() + done, static_cast<DWORD>(text.size() - done), &written,
                  nullptr) == 0 ||
        written == 0) {
      return false;
    }
    done += written;
  }
  return true;
}

// How many of the first `length` bytes of `data` end on a whole UTF-8
// character: a piece converted for a console must not split one.
int32_t WholeCharacters(const char* data, int32_t length) {
  int32_t end = length;
  // A character is at most 4 bytes: its lead byte is among the last 4.
  for (int32_t back = 1; back <= 4 && back <= length; ++back) {
    const auto byte = static_cast<unsigned char>(data[length - back]);
    if ((byte & 0xC0) == 0x80) {
      continue;  // a continuation byte
    }
    const int32_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    end = needed > back ? length - back : length;
    break;
  }
  return end > 0 ? end : length;
}

}  // namespace

StandardStream::StandardStream(int stream) : descriptor(stream) {}

// A console or pipe here cannot tell how much it takes without waiting, so a
// write waits for the reader; a broken pipe closes the stream. Lines end in
// CR LF, as the C library's text streams end them here.
int32_t StandardStream::WriteSome(const char* data, int32_t length) {
  if (descriptor < 0) {
    return -1;
  }
  if (data == nullptr || length <= 0) {
    return 0;
  }
  const HANDLE handle = GetStdHandle(descriptor == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    descriptor = -1;
    return -1;
  }
  constexpr int32_t kPiece = 4096;
  DWORD mode = 0;
  const bool console = GetConsoleMode(handle, &mode) != 0;
  int32_t taken = length < kPiece ? length : kPiece;
  if (console && taken < length) {
    taken = WholeCharacters(data, taken);
  }
  std::string text;
  text.reserve(static_cast<size_t>(taken) * 2);
  for (int32_t i = 0; i < taken; ++i) {
    if (data[i] == '\n' && (i == 0 || data[i - 1] != '\r')) {
      text += '\r';
    }
    text += data[i];
  }
  // A console shows UTF-16 whatever its code page; a pipe or file gets the
  // UTF-8 bytes unchanged.
  if (console) {
    if (!WriteWhole(handle, text)) {
      descriptor = -1;
      return -1;
    }
    return taken;
  }
  DWORD written = 0;
  if (WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) == 0 ||
      written != text.size()) {
    descriptor = -1;
    return -1;
  }
  return taken;
}

bool StandardStream::IsTerminal() const {
  return descriptor >= 0 && _isatty(descriptor) != 0;
}

int StandardStream::RoomDescriptor() const {
  return -1;
}

bool KeepRunningWhenReaderCloses() {
  return true;  // a broken pipe fails the write; nothing ends the program
}

bool WriteToStartingConsole(const std::string& text) {
  const std::string lines = WithCrLf(text);
  // Redirected to a file or pipe, or a console handed over: the output given.
  const HANDLE given = GetStdHandle(STD_OUTPUT_HANDLE);
  if (given != nullptr && given != INVALID_HANDLE_VALUE &&
      GetFileType(given) != FILE_TYPE_UNKNOWN) {
    return WriteWhole(given, lines);
  }
  // Started from a command prompt: its console, which has printed its next
  // prompt already; the text starts on a line of its own.
  if (AttachConsole(ATTACH_PARENT_PROCESS) == 0) {
    return false;
  }
  const HANDLE console =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  bool written = false;
  if (console != INVALID_HANDLE_VALUE) {
    written = WriteWhole(console, "\r\n" + lines);
    CloseHandle(console);
  }
  FreeConsole();
  return written;
}

}  // namespace tarnwick
