#pragma once

#include <cstdint>

namespace tarnwick::test {

// A UDP socket that holds a port on 127.0.0.1 for the length of a test, so
// that a bind to that port fails as "in use".
class HeldPort {
 public:
  HeldPort();
  ~HeldPort();
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;

  int handle;
  uint16_t port;
};

}  // namespace tarnwick::test
