// The system calls a Linux UdpSocket sends its series through: the system's
// own, or a stand-in that a test gives the socket to see how it steps down.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

namespace tarnwick {

// Each call is the system call of its name, errno included. A stand-in fails
// one as a system without that method would.
class SendCalls {
 public:
  SendCalls() = default;
  SendCalls(const SendCalls&) = delete;
  SendCalls& operator=(const SendCalls&) = delete;
  virtual ~SendCalls() = default;

  virtual ssize_t SendMessage(int socket, const msghdr* message, int flags) const;
  virtual int SendMessages(int socket, mmsghdr* messages, unsigned count, int flags) const;
};

}  // namespace tarnwick
