#include "support/held_port.h"

namespace tarnwick::test {

HeldPort::HeldPort() {
  int error = 0;
  networking = StartNetworking(&error);
  Ipv4Endpoint loopback;
  loopback.address = ParseIpv4Address("127.0.0.1");
  if (networking && socket.Open() && socket.Bind(loopback)) {
    port = socket.LocalPort();
  }
}

HeldPort::~HeldPort() {
  socket.Close();
  if (networking) {
    EndNetworking();
  }
}

}  // namespace tarnwick::test
