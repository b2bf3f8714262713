#pragma once

#include <cstdint>

namespace tarnwick {

// What the request handler needs of the worker around it.
class ReplyChannel {
 public:
  virtual ~ReplyChannel() = default;
  // Sends a datagram to the sender of the datagram being handled; a failed
  // send is left to the console's resend request.
  virtual void Send(const uint8_t* data, int32_t length) = 0;
  // Pauses between blocks; a stop request cuts the pause short.
  virtual void Pause(int32_t milliseconds) = 0;
  // Whether the server is to stop: a request in progress ends at once.
  virtual bool StopRequested() const = 0;
};

}  // namespace tarnwick
