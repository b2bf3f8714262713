// Calls on a connected TCP socket on Linux: poll, recv, send without SIGPIPE, shutdown.
#include "platform/connection_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarnwick {

namespace {

int Descriptor(SocketHandle socket) {
  return static_cast<int>(socket);
}

bool EndOf(const sockaddr_storage& address, std::string* text, int* port) {
  if (address.ss_family != AF_INET) {
    return false;
  }
  sockaddr_in in;
  std::memcpy(&in, &address, sizeof in);
  char buffer[INET_ADDRSTRLEN] = {};
  if (inet_ntop(AF_INET, &in.sin_addr, buffer, sizeof buffer) == nullptr) {
    return false;
  }
  *text = buffer;
  *port = ntohs(in.sin_port);
  return true;
}

}  // namespace

int WaitSocket(SocketHandle socket, bool forWriting, int milliseconds) {
  pollfd entry{};
  entry.fd = Descriptor(socket);
  entry.events = forWriting ? POLLOUT : POLLIN;
  for (;;) {
    const int ready = poll(&entry, 1, milliseconds < 0 ? 0 : milliseconds);
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      return ready;
    }
    // A hang-up or an error shows as ready: the read or write that follows says which.
    return 1;
  }
}

int64_t ReceiveFromSocket(SocketHandle socket, void* buffer, size_t size) {
  for (;;) {
    const ssize_t got = recv(Descriptor(socket), buffer, size, 0);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    return got;
  }
}

int64_t SendToSocket(SocketHandle socket, const void* buffer, size_t size) {
  for (;;) {
    const ssize_t sent = send(Descriptor(socket), buffer, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) {
      continue;
    }
    return sent;
  }
}

void ShutdownSocket(SocketHandle socket) {
  shutdown(Descriptor(socket), SHUT_RDWR);
}

void CloseSocket(SocketHandle socket) {
  close(Descriptor(socket));
}

bool SocketEnds(SocketHandle socket, std::string* remoteAddress, int* remotePort,
                std::string* localAddress, int* localPort) {
  sockaddr_storage remote{};
  sockaddr_storage local{};
  socklen_t remoteLength = sizeof remote;
  socklen_t localLength = sizeof local;
  if (getpeername(Descriptor(socket), reinterpret_cast<sockaddr*>(&remote), &remoteLength) != 0 ||
      getsockname(Descriptor(socket), reinterpret_cast<sockaddr*>(&local), &localLength) != 0) {
    return false;
  }
  return EndOf(remote, remoteAddress, remotePort) && EndOf(local, localAddress, localPort);
}

void SetListeningOptions(SocketHandle socket) {
  const int on = 1;
  setsockopt(Descriptor(socket), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}

std::string LastSocketError() {
  return std::strerror(errno);
}

}  // namespace tarnwick
