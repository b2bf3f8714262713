// Standard output and error on Windows, consoles and pipes, lines ending in CR LF.
#include "platform/standard_stream.h"

#include <io.h>
#include <windows.h>

#include <string>

namespace tarnwick {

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
  const int32_t taken = length < kPiece ? length : kPiece;
  std::string text;
  text.reserve(static_cast<size_t>(taken) * 2);
  for (int32_t i = 0; i < taken; ++i) {
    if (data[i] == '\n' && (i == 0 || data[i - 1] != '\r')) {
      text += '\r';
    }
    text += data[i];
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

}  // namespace tarnwick
