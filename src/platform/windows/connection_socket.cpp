// Calls on a connected TCP socket on Windows: WSAPoll, recv, send, shutdown.
#include "platform/connection_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <climits>

#include "platform/windows/wide_path.h"

namespace tarnwick {

namespace {

SOCKET Handle(SocketHandle socket) {
  return static_cast<SOCKET>(socket);
}

int Clamp(size_t size) {
  return size > INT_MAX ? INT_MAX : static_cast<int>(size);
}

bool EndOf(const sockaddr_storage& address, std::string* text, int* port) {
  if (address.ss_family != AF_INET) {
    return false;
  }
  sockaddr_in in;
  memcpy(&in, &address, sizeof in);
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
  WSAPOLLFD entry{};
  entry.fd = Handle(socket);
  entry.events = forWriting ? POLLWRNORM : POLLRDNORM;
  const int ready = WSAPoll(&entry, 1, milliseconds < 0 ? 0 : milliseconds);
  if (ready <= 0) {
    return ready < 0 ? -1 : 0;
  }
  return 1;
}

int64_t ReceiveFromSocket(SocketHandle socket, void* buffer, size_t size) {
  return recv(Handle(socket), static_cast<char*>(buffer), Clamp(size), 0);
}

int64_t SendToSocket(SocketHandle socket, const void* buffer, size_t size) {
  return send(Handle(socket), static_cast<const char*>(buffer), Clamp(size), 0);
}

void ShutdownSocket(SocketHandle socket) {
  shutdown(Handle(socket), SD_BOTH);
}

void CloseSocket(SocketHandle socket) {
  closesocket(Handle(socket));
}

bool SocketEnds(SocketHandle socket, std::string* remoteAddress, int* remotePort,
                std::string* localAddress, int* localPort) {
  sockaddr_storage remote{};
  sockaddr_storage local{};
  int remoteLength = sizeof remote;
  int localLength = sizeof local;
  if (getpeername(Handle(socket), reinterpret_cast<sockaddr*>(&remote), &remoteLength) != 0 ||
      getsockname(Handle(socket), reinterpret_cast<sockaddr*>(&local), &localLength) != 0) {
    return false;
  }
  return EndOf(remote, remoteAddress, remotePort) && EndOf(local, localAddress, localPort);
}

void SetListeningOptions(SocketHandle socket) {
  const BOOL on = TRUE;
  setsockopt(Handle(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
             sizeof on);
}

std::string LastSocketError() {
  return SystemMessage(static_cast<unsigned long>(WSAGetLastError()));
}

}  // namespace tarnwick
