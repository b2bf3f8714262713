#pragma once

#include <cstdint>

#include "platform/udp_socket.h"

namespace tarnwick::test {

// A UDP socket that holds a port on 127.0.0.1 for the length of a test, so
// that a bind to that port fails as "in use".
class HeldPort {
 public:
  HeldPort();
  ~HeldPort();
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;

  uint16_t port = 0;

 private:
  bool networking = false;
  UdpSocket socket;
};

}  // namespace tarnwick::test
