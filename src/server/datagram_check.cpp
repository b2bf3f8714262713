// Sorts an arriving datagram by sender and session: the console's read, resend, close, or a drop.
#include "server/datagram_check.h"

#include "server/wire_format.h"

namespace tarnwick {

DatagramCheck CheckDatagram(const Ipv4Endpoint& sender, uint32_t consoleAddress,
                            const Session& session, int32_t length, const uint8_t* bytes) {
  // Only the console is answered; nothing another sender sends, empty or
  // oversized included, can end the worker.
  if (sender.address != consoleAddress) {
    return DatagramCheck::Foreign;
  }
  if (length > kDatagramSize) {
    return DatagramCheck::Oversized;
  }
  const bool otherPort = session.begun && sender.port != session.port;
  if (length == 0) {
    // Before any read request there is no session to keep: the console may
    // close from any port.
    return otherPort ? DatagramCheck::OtherPort : DatagramCheck::Closed;
  }
  if (length < kHeaderSize) {
    return DatagramCheck::TooShort;
  }
  const uint16_t kind = ReadLittle16(bytes);
  if (kind == static_cast<uint16_t>(PacketKind::Resend)) {
    // A resend refers to the session's last read request: without one there
    // is nothing to send again.
    if (!session.begun) {
      return DatagramCheck::NoRequestYet;
    }
    return otherPort ? DatagramCheck::OtherPort : DatagramCheck::Resend;
  }
  if (kind == static_cast<uint16_t>(PacketKind::ReadRequest)) {
    // Without its offset and length it would be answered from stale buffer
    // bytes: it is ignored as a datagram without a kind is.
    return length < kReadRequestSize ? DatagramCheck::TooShort : DatagramCheck::ReadRequest;
  }
  return DatagramCheck::Unknown;
}

}  // namespace tarnwick
