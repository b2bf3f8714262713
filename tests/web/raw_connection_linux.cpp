// RawConnection on Linux sockets.
#include "raw_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace tarnwick::test {

// Connects a blocking TCP socket to the loopback address and passes bytes through it unchanged. A
// failed socket or connect leaves `descriptor` at -1, which Connected reports and the destructor
// skips. Send loops until the kernel has taken the whole string, and Receive collects bytes until
// the peer closes or the time is up.
RawConnection::RawConnection(uint16_t port) {
  descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (descriptor >= 0 &&
      connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(descriptor);
    descriptor = -1;
  }
}

RawConnection::~RawConnection() {
  if (descriptor >= 0) {
    close(descriptor);
  }
}

bool RawConnection::Send(const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise SIGPIPE and
    // end the test process.
    const ssize_t part = send(descriptor, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (part <= 0) {
      return false;
    }
    sent += static_cast<size_t>(part);
  }
  return true;
}

std::string RawConnection::Receive(int milliseconds, bool* closed) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  std::string received;
  if (closed != nullptr) {
    *closed = false;
  }
  for (;;) {
    // Worked out anew each round, so bytes that trickle in do not extend the wait.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      return received;
    }
    pollfd entry{static_cast<int>(descriptor), POLLIN, 0};
    // A timeout and an interrupted wait both go back to the deadline check.
    if (poll(&entry, 1, static_cast<int>(left)) <= 0) {
      continue;
    }
    char buffer[4096];
    const ssize_t got = recv(descriptor, buffer, sizeof buffer, 0);
    // 0 is an orderly end and -1 an error such as a reset; both count as closed, and the bytes
    // already received are still returned.
    if (got <= 0) {
      if (closed != nullptr) {
        *closed = true;
      }
      return received;
    }
    received.append(buffer, static_cast<size_t>(got));
  }
}

}  // namespace tarnwick::test
