// The console's datagrams taken from the socket and not yet handled.
#pragma once

#include <array>
#include <cstdint>

#include "platform/udp_socket.h"
#include "server/wire_format.h"

namespace tarnwick {

// The datagrams from the console's address that the worker has taken from
// its socket but not handled yet, in the order they came. The socket is
// drained in batches, a call for many datagrams rather than a wake-up for
// each; other senders' datagrams are handed over as they are taken and never
// kept, so that a flood cannot fill the inbox nor hide a datagram of the
// console behind it. A fixed table: nothing is allocated per datagram.
class Inbox {
 public:
  // Told of every datagram from another address than the console's.
  class Refusal {
   public:
    virtual void Refuse(const ReceivedDatagram& datagram) = 0;

   protected:
    ~Refusal() = default;
  };

  static constexpr int kSlots = 32;

  Inbox();
  Inbox(const Inbox&) = delete;
  Inbox& operator=(const Inbox&) = delete;

  bool Empty() const { return next == held; }
  // The oldest datagram not handled yet, taken out; valid until the next
  // Fill. Null when there is none.
  const ReceivedDatagram* Take();
  // Takes what waits in `socket`, without waiting, while there is room: keeps
  // the datagrams from `consoleAddress` (network order) and hands the others
  // to `refusal`. How many it took, kept or not; -1 when receiving failed
  // before any was taken.
  // With `wake`, when nothing waits it first waits for a datagram in the
  // same receive, until the wait is woken (UdpSocket::ReceiveOrWait): one
  // system call per datagram for an idle worker on Linux.
  int Fill(UdpSocket& socket, uint32_t consoleAddress, Refusal& refusal,
           const Event* wake = nullptr);
  // Whether a read request is among the datagrams kept.
  bool HoldsReadRequest() const;

 private:
  // Moves the datagrams not handled yet to the front.
  void Compact();

  std::array<ReceivedDatagram, kSlots> slots;
  uint8_t storage[kSlots][kDatagramSize] = {};
  int next = 0;  // the first not handled yet
  int held = 0;  // slots [0, held) hold datagrams
};

}  // namespace tarnwick
