// ReplyChannel: what the request handler needs of the worker to send its replies.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/datagram_parts.h"

namespace tarnwick {

// What the request handler needs of the worker around it.
class ReplyChannel {
 public:
  virtual ~ReplyChannel() = default;
  // Sends a datagram to the sender of the datagram being handled; a failed
  // send is left to the console's resend request.
  virtual void Send(const uint8_t* data, int32_t length) = 0;
  // Sends the datagrams of one burst, `count` of them, in order: the same
  // datagrams as one Send each of their concatenated parts. A burst is Data
  // datagrams, the last of a reply followed by its End.
  virtual void SendBurst(const DatagramParts* datagrams, int32_t count) = 0;
  // The steady clock's time, which pauses are counted on.
  virtual std::chrono::steady_clock::time_point Now() const {
    return std::chrono::steady_clock::now();
  }
  // Pauses until `deadline` on the steady clock; a stop request or a newer
  // read request cuts the pause short.
  virtual void PauseUntil(std::chrono::steady_clock::time_point deadline) = 0;
  // Whether the server is to stop: a request in progress ends at once.
  virtual bool StopRequested() const = 0;
  // Whether a newer read request from the console waits: the console has
  // given up on the request in progress, which then ends.
  virtual bool NewerRequestWaiting() = 0;
};

}  // namespace tarnwick
