// The system calls a Linux UdpSocket sends, receives and waits through: the
// system's own, or a stand-in that a test gives the socket to see how it
// steps down and how often it waits.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <time.h>

namespace tarnwick {

// Each call is the system call of its name, errno included. A stand-in fails
// one as a system without that method would, or counts them.
class SendCalls {
 public:
  SendCalls() = default;
  SendCalls(const SendCalls&) = delete;
  SendCalls& operator=(const SendCalls&) = delete;
  virtual ~SendCalls() = default;

  virtual ssize_t SendMessage(int socket, const msghdr* message, int flags) const;
  virtual int SendMessages(int socket, mmsghdr* messages, unsigned count, int flags) const;
  // recvmmsg without a time-out.
  virtual int ReceiveMessages(int socket, mmsghdr* messages, unsigned count, int flags) const;
  // ppoll without a signal mask.
  virtual int Poll(pollfd* entries, nfds_t count, const timespec* timeout) const;
};

}  // namespace tarnwick
