// UDP sockets on 127.0.0.1 for the benchmarks' plain clients and peers.
#include "loopback.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace tarnwick::bench {

sockaddr_in LoopbackAddress(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

int LoopbackSocket(uint16_t* port) {
  const int handle = socket(AF_INET, SOCK_DGRAM, 0);
  int size = 8 << 20;
  setsockopt(handle, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
  setsockopt(handle, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  sockaddr_in address = LoopbackAddress(0);
  bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length);
  *port = ntohs(address.sin_port);
  return handle;
}

int ClientSocket() {
  uint16_t port = 0;
  const int handle = LoopbackSocket(&port);
  const timeval timeout{1, 0};
  setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  return handle;
}

std::array<uint8_t, 12> ReadRequest(uint32_t offset, uint32_t length) {
  return {0,
          0,
          0,
          0,
          static_cast<uint8_t>(offset >> 24),
          static_cast<uint8_t>(offset >> 16),
          static_cast<uint8_t>(offset >> 8),
          static_cast<uint8_t>(offset),
          static_cast<uint8_t>(length >> 24),
          static_cast<uint8_t>(length >> 16),
          static_cast<uint8_t>(length >> 8),
          static_cast<uint8_t>(length)};
}

}  // namespace tarnwick::bench
