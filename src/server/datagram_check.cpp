#include "server/datagram_check.h"

#include "server/wire_format.h"

namespace tarnwick {

DatagramCheck CheckDatagram(uint32_t senderAddress, uint32_t consoleAddress, int32_t length,
                            const uint8_t* bytes) {
  // Only the console is answered; nothing another sender sends, empty or
  // oversized included, can end the worker.
  if (senderAddress != consoleAddress) {
    return DatagramCheck::Foreign;
  }
  if (length > kDatagramSize) {
    return DatagramCheck::Oversized;
  }
  if (length == 0) {
    return DatagramCheck::Closed;
  }
  if (length < kHeaderSize) {
    return DatagramCheck::TooShort;
  }
  const uint16_t kind = ReadLittle16(bytes);
  if (kind == static_cast<uint16_t>(PacketKind::Resend)) {
    return DatagramCheck::Resend;
  }
  if (kind == static_cast<uint16_t>(PacketKind::ReadRequest)) {
    // Without its offset and length it would be answered from stale buffer
    // bytes: it is ignored as a datagram without a kind is.
    return length < kReadRequestSize ? DatagramCheck::TooShort : DatagramCheck::ReadRequest;
  }
  return DatagramCheck::Unknown;
}

}  // namespace tarnwick
