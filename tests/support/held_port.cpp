// A UDP port held on 127.0.0.1 for a test, and whether 127.0.0.2 can send as itself here.
#include "support/held_port.h"

namespace tarnwick::test {

// Holds a UDP port for as long as a HeldPort lives, and probes how this system treats two special
// addresses. The port stays 0 unless networking started and the socket opened and bound.
// Networking is started before a socket is used and ended only after the sockets are closed or
// gone.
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

bool SecondLoopbackSenderIsSeen() {
  int error = 0;
  if (!StartNetworking(&error)) {
    return false;
  }
  bool seen = false;
  {
    // Both sockets live in this inner block so that they are destroyed before EndNetworking runs.
    UdpSocket receiver;
    UdpSocket sender;
    const Ipv4Endpoint first{ParseIpv4Address("127.0.0.1"), 0};
    const Ipv4Endpoint second{ParseIpv4Address("127.0.0.2"), 0};
    if (receiver.Open() && sender.Open() && receiver.Bind(first) && sender.Bind(second)) {
      // LocalPort answers in host order, while an endpoint holds network order.
      const Ipv4Endpoint to{first.address, HostToNetworkPort(receiver.LocalPort())};
      char byte = 0;
      Ipv4Endpoint from;
      seen = sender.SendTo("x", 1, to) && receiver.WaitReadable(2000000) == 1 &&
             receiver.Receive(&byte, 1, &from) == 1 && from.address == second.address;
    }
  }
  EndNetworking();
  return seen;
}

bool UnassignedAddressIsRefused() {
  int error = 0;
  if (!StartNetworking(&error)) {
    return false;
  }
  bool refused = false;
  {
    UdpSocket socket;
    // A bind refused for another reason does not count.
    refused = socket.Open() && !socket.Bind({ParseIpv4Address(kUnassignedAddress), 0}) &&
              UdpSocket::Classify(socket.LastError()) == SocketCondition::AddressNotAvailable;
  }
  EndNetworking();
  return refused;
}

}  // namespace tarnwick::test
