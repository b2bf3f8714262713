// Standard output and error on Linux, written without waiting for the reader.
#include "platform/standard_stream.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace tarnwick {
namespace {

// A pipe that polls writable takes PIPE_BUF bytes without blocking; more
// could block until the reader reads.
constexpr int32_t kLargestPiece = PIPE_BUF;

}  // namespace

StandardStream::StandardStream(int stream) : descriptor(stream) {}

int32_t StandardStream::WriteSome(const char* data, int32_t length) {
  if (descriptor < 0) {
    return -1;
  }
  if (data == nullptr || length <= 0) {
    return 0;
  }
  pollfd entry{descriptor, POLLOUT, 0};
  const int ready = poll(&entry, 1, 0);
  if (ready < 0) {
    return errno == EINTR ? 0 : -1;
  }
  if ((entry.revents & (POLLERR | POLLNVAL)) != 0) {
    descriptor = -1;
    return -1;
  }
  if ((entry.revents & POLLOUT) == 0) {
    return 0;
  }
  const ssize_t written =
      write(descriptor, data, static_cast<size_t>(std::min(length, kLargestPiece)));
  if (written < 0) {
    if (errno == EINTR || errno == EAGAIN) {
      return 0;
    }
    descriptor = -1;
    return -1;
  }
  return static_cast<int32_t>(written);
}

bool StandardStream::IsTerminal() const {
  return descriptor >= 0 && isatty(descriptor) == 1;
}

int StandardStream::RoomDescriptor() const {
  return descriptor;
}

// With SIGPIPE ignored, writing to a pipe that has lost its reader fails with EPIPE instead of
// ending the process.
bool KeepRunningWhenReaderCloses() {
  return signal(SIGPIPE, SIG_IGN) != SIG_ERR;
}

bool WriteToStartingConsole(const std::string& text) {
  // Every program here has its standard output from the start.
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = write(1, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    done += static_cast<size_t>(written);
  }
  return true;
}

}  // namespace tarnwick
