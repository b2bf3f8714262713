// RawConnection on Winsock.
#include "raw_connection.h"

#include <winsock2.h>

#include <chrono>

namespace tarnwick::test {

namespace {

// Does over Winsock what the tests need of a raw loopback connection: connect, send all bytes,
// collect until a close or a deadline. The class keeps the SOCKET as an intptr_t, and this helper
// turns it back for each call. A Winsock start is held for as long as `descriptor` is not
// negative, so the destructor undoes both together.
SOCKET Socket(intptr_t descriptor) {
  return static_cast<SOCKET>(descriptor);
}

}  // namespace

RawConnection::RawConnection(uint16_t port) {
  // Counted by Winsock: each connection's start is matched by its cleanup.
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
    return;
  }
  const SOCKET made = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (made == INVALID_SOCKET) {
    // The destructor skips a connection that was never made, so the failing paths undo the start
    // themselves.
    WSACleanup();
    return;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(made, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    closesocket(made);
    WSACleanup();
    return;
  }
  descriptor = static_cast<intptr_t>(made);
}

RawConnection::~RawConnection() {
  if (descriptor >= 0) {
    closesocket(Socket(descriptor));
    WSACleanup();
  }
}

bool RawConnection::Send(const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const size_t left = bytes.size() - sent;
    // Winsock's send takes an int length, so long strings go in pieces: 100000 bytes are offered
    // as 65536 and then 34464 when the first piece is taken whole.
    const int chunk = left > 65536 ? 65536 : static_cast<int>(left);
    const int part = send(Socket(descriptor), bytes.data() + sent, chunk, 0);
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
    // Taken from the fixed deadline each round, so arriving bytes do not lengthen the wait.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      return received;
    }
    WSAPOLLFD entry{Socket(descriptor), POLLRDNORM, 0};
    // A timeout and an error both return to the deadline check.
    if (WSAPoll(&entry, 1, static_cast<int>(left)) <= 0) {
      continue;
    }
    char buffer[4096];
    const int got = recv(Socket(descriptor), buffer, sizeof buffer, 0);
    // An orderly end (0) and an error such as a reset both count as closed.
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
