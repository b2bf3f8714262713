// The inbox of the console's datagrams: filling it from the socket, taking from it.
#include "server/inbox.h"

#include <algorithm>
#include <utility>

#include "server/datagram_check.h"

namespace tarnwick {
namespace {

// Rounds of receiving in one Fill, so that a flood faster than the worker
// drains it still lets the worker look at a stop and at the console's
// datagrams in between.
constexpr int kMostRounds = 16;

}  // namespace

Inbox::Inbox() {
  for (int i = 0; i < kSlots; ++i) {
    slots[i].buffer = storage[i];
    slots[i].size = kDatagramSize;
  }
}

const ReceivedDatagram* Inbox::Take() {
  return Empty() ? nullptr : &slots[next++];
}

void Inbox::Compact() {
  if (next == 0) {
    return;
  }
  // The slots keep their buffers: only the records move.
  std::rotate(slots.begin(), slots.begin() + next, slots.begin() + held);
  held -= next;
  next = 0;
}

int Inbox::Fill(UdpSocket& socket, uint32_t consoleAddress, Refusal& refusal, const Event* wake) {
  int taken = 0;
  for (int round = 0; round < kMostRounds; ++round) {
    Compact();
    const int room = kSlots - held;
    if (room == 0) {
      return taken;
    }
    // Only the first receive may wait: later rounds take what a flood left.
    const int got = wake != nullptr && round == 0
                        ? socket.ReceiveOrWait(*wake, slots.data() + held, room)
                        : socket.ReceiveWaiting(slots.data() + held, room);
    if (got < 0) {
      return taken > 0 ? taken : -1;
    }
    taken += got;
    int kept = held;
    for (int i = held; i < held + got; ++i) {
      if (slots[i].sender.address != consoleAddress) {
        refusal.Refuse(slots[i]);
        continue;
      }
      if (i != kept) {
        std::swap(slots[i], slots[kept]);
      }
      ++kept;
    }
    held = kept;
    if (got < room) {
      return taken;  // nothing more waits
    }
  }
  return taken;
}

bool Inbox::HoldsReadRequest() const {
  // Every kept datagram is from the console's address; a read request
  // counts whichever port sent it.
  for (int i = next; i < held; ++i) {
    const ReceivedDatagram& datagram = slots[i];
    if (CheckDatagram(datagram.sender, datagram.sender.address, Session{}, datagram.length,
                      datagram.buffer) == DatagramCheck::ReadRequest) {
      return true;
    }
  }
  return false;
}

}  // namespace tarnwick
