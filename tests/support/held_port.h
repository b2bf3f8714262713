// HeldPort: a UDP socket that holds a port on 127.0.0.1 so that a bind to it fails as in use.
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

// True when a datagram sent from 127.0.0.2 arrives as from 127.0.0.2, so that
// a test can play a second sender beside the console at 127.0.0.1. Wine binds
// such a socket without the address, and its datagrams then come from
// 127.0.0.1. kNoSecondLoopbackSender says so for a skipped test.
bool SecondLoopbackSenderIsSeen();
inline constexpr char kNoSecondLoopbackSender[] =
    "SKIP: datagrams sent from 127.0.0.2 arrive here as from 127.0.0.1 (Wine binds loopback "
    "sockets to 127.0.0.1 only), so no second sender can be told from the console";

// An address no computer has (TEST-NET-1, for documentation): nothing is
// ever sent to it, a bind to it fails as "not available" where the system
// checks, which UnassignedAddressIsRefused tells; Wine binds it.
inline constexpr char kUnassignedAddress[] = "192.0.2.1";
bool UnassignedAddressIsRefused();
inline constexpr char kUnassignedAddressBound[] =
    "SKIP: a bind to 192.0.2.1, an address this computer lacks, succeeds here (Wine binds any "
    "address), so the offer of this computer's addresses cannot follow a failed bind";

}  // namespace tarnwick::test
