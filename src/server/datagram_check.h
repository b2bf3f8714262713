#pragma once

#include <cstdint>

namespace tarnwick {

// What an arriving datagram is, from the checks every datagram goes through,
// listed in their order of precedence.
enum class DatagramCheck : uint8_t {
  Foreign,    // from another sender than the console: dropped, whatever it is
  Oversized,  // longer than kDatagramSize: ends the worker
  Closed,     // empty: the console closed the connection; ends the worker
  TooShort,   // without its header, or a read request without offset and length
  ReadRequest,
  Resend,
  Unknown,  // a kind the protocol does not have
};

// Checks a datagram of `length` bytes as received (longer than kDatagramSize
// when it did not fit) from `senderAddress`; `bytes` holds its first bytes,
// at least the header when the datagram has one. Addresses in network order.
DatagramCheck CheckDatagram(uint32_t senderAddress, uint32_t consoleAddress, int32_t length,
                            const uint8_t* bytes);

}  // namespace tarnwick
