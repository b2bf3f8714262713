// DatagramParts: one datagram as a header and a body from two places, sent without a copy.
#pragma once

#include <cstdint>

namespace tarnwick {

// One datagram given as two stretches of memory, sent as the one after the
// other: a header and a body that lives elsewhere (the read cache, say), so
// that the body need not be copied next to its header first.
struct DatagramParts {
  const uint8_t* head = nullptr;
  int headLength = 0;
  const uint8_t* body = nullptr;
  int bodyLength = 0;
};

// Whether every part of the `count` datagrams is there: no negative length,
// no missing bytes. A socket sends nothing of a series that is not.
inline bool AreWhole(const DatagramParts* datagrams, int count) {
  if (count < 0 || (count > 0 && datagrams == nullptr)) {
    return false;
  }
  for (int i = 0; i < count; ++i) {
    const DatagramParts& datagram = datagrams[i];
    if (datagram.headLength < 0 || datagram.bodyLength < 0 ||
        (datagram.headLength > 0 && datagram.head == nullptr) ||
        (datagram.bodyLength > 0 && datagram.body == nullptr)) {
      return false;
    }
  }
  return true;
}

}  // namespace tarnwick
