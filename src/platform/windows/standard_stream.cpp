#include "platform/standard_stream.h"

#include <io.h>
#include <windows.h>

namespace tarnwick {

StandardStream::StandardStream(int stream) : descriptor(stream) {}

// A console or pipe here cannot tell how much it takes without waiting, so a
// write waits for the reader; a broken pipe closes the stream.
int32_t StandardStream::WriteSome(const char* data, int32_t length) {
  if (descriptor < 0) {
    return -1;
  }
  if (data == nullptr || length <= 0) {
    return 0;
  }
  const HANDLE handle = GetStdHandle(descriptor == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD written = 0;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
      WriteFile(handle, data, static_cast<DWORD>(length), &written, nullptr) == 0) {
    descriptor = -1;
    return -1;
  }
  return static_cast<int32_t>(written);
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
