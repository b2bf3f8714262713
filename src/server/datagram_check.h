// What an arriving datagram is, from the checks every one goes through, and the console's session.
#pragma once

#include <cstdint>

#include "platform/udp_socket.h"

namespace tarnwick {

// What an arriving datagram is, from the checks every datagram goes through,
// listed in their order of precedence.
enum class DatagramCheck : uint8_t {
  Foreign,       // from another sender than the console: dropped, whatever it is
  Oversized,     // longer than kDatagramSize: logged and dropped
  OtherPort,     // a resend or the close from another port than the session's
  NoRequestYet,  // a resend before the session's first read request
  Closed,        // empty: the console closed the connection; ends the worker
  TooShort,      // without its header, or a read request without offset and length
  ReadRequest,
  Resend,
  Unknown,  // a kind the protocol does not have
};

// The console's session: it begins with a read request, and belongs to the
// port that sent it. Resends and the close are taken from that port only, so
// that no other program on the console's machine can steer what the
// console's resends bring or end its serving; a read request from another
// port begins a new session, as a restarted loader's does.
struct Session {
  bool begun = false;
  uint16_t port = 0;  // network order
};

// Checks a datagram of `length` bytes as received (longer than kDatagramSize
// when it did not fit) from `sender` during `session`; `bytes` holds its
// first bytes, at least the header when the datagram has one. Addresses in
// network order.
DatagramCheck CheckDatagram(const Ipv4Endpoint& sender, uint32_t consoleAddress,
                            const Session& session, int32_t length, const uint8_t* bytes);

}  // namespace tarnwick
