// RawConnection: a bare TCP connection to 127.0.0.1 for requests no HTTP client would send.
#pragma once

#include <cstdint>
#include <string>

namespace tarnwick::test {

class RawConnection {
 public:
  explicit RawConnection(uint16_t port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool Connected() const { return descriptor >= 0; }
  bool Send(const std::string& bytes);
  // What comes until the server closes the connection or `milliseconds`
  // pass; `closed` (when not null) says whether it was closed (an end or a reset).
  std::string Receive(int milliseconds, bool* closed = nullptr);

 private:
  // A Linux descriptor or a Windows SOCKET; -1 when not connected.
  intptr_t descriptor = -1;
};

}  // namespace tarnwick::test
