// console-sim's UDP socket on POSIX, with the kernel's receive time of every datagram.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "sim_socket.h"

namespace tarnwick::sim {
namespace {

// Each call that can fail puts its system reason into the caller's text straight away, before
// another call can overwrite errno. Open must succeed before the socket can send, wait or receive,
// and the one descriptor it stores serves all three until Close. Wait only says that something is
// pending; Receive then takes it, together with the kernel's time stamp, from which it works out
// how long the datagram had queued.
std::string SystemText(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

int AsDescriptor(intptr_t handle) {
  return static_cast<int>(handle);
}

}  // namespace

bool ParseIpv4(const std::string& text, uint32_t* address) {
  in_addr parsed{};
  // inet_pton returns 1 only for a full dotted quad, so a short form such as "127.1" fails and
  // leaves the caller's address untouched.
  if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) {
    return false;
  }
  *address = parsed.s_addr;
  return true;
}

uint16_t PortToNetwork(uint16_t port) {
  return htons(port);
}

uint16_t PortFromNetwork(uint16_t port) {
  return ntohs(port);
}

SimSocket::~SimSocket() {
  Close();
}

bool SimSocket::Open(uint32_t address, uint16_t port, int receiveBufferBytes, std::string* error) {
  // Opening again drops the earlier socket first, so its descriptor does not leak.
  Close();
  const int created = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (created < 0) {
    *error = SystemText("socket");
    return false;
  }
  // Stored before the bind, so that Close can release the descriptor if binding fails.
  handle = created;
  // Beyond the system's limit when allowed, else up to it.
  if (receiveBufferBytes > 0 && setsockopt(created, SOL_SOCKET, SO_RCVBUFFORCE, &receiveBufferBytes,
                                           sizeof receiveBufferBytes) != 0) {
    setsockopt(created, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
  }
  // The kernel's receive time of every datagram, so that a late read of the
  // socket does not make datagrams seem to come in together.
  const int on = 1;
  // The result is not checked: without stamps Receive finds no such control message and reports 0.
  setsockopt(created, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
  sockaddr_in bound{};
  bound.sin_family = AF_INET;
  bound.sin_port = htons(port);
  bound.sin_addr.s_addr = address;
  if (bind(created, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0) {
    *error = SystemText("bind");
    // Comes after the error text, since closing may change errno.
    Close();
    return false;
  }
  return true;
}

void SimSocket::Close() {
  if (handle >= 0) {
    ::close(AsDescriptor(handle));
    handle = -1;
  }
}

// Gives the port the system picked when Open was asked for port 0; 0 when the socket is not open.
uint16_t SimSocket::LocalPort() const {
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  if (handle < 0 ||
      getsockname(AsDescriptor(handle), reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
    return 0;
  }
  return ntohs(bound.sin_port);
}

bool SimSocket::SendTo(const void* data, size_t length, uint32_t address, uint16_t port,
                       std::string* error) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  // Already in network order, unlike the port Open takes, so it is not swapped again.
  to.sin_port = port;
  to.sin_addr.s_addr = address;
  for (;;) {
    if (sendto(AsDescriptor(handle), data, length, 0, reinterpret_cast<const sockaddr*>(&to),
               sizeof to) >= 0) {
      return true;
    }
    // Only an interrupted call is repeated; other errors end the send.
    if (errno != EINTR) {
      *error = SystemText("sendto");
      return false;
    }
  }
}

int SimSocket::Wait(int milliseconds, std::string* error) {
  pollfd waited{AsDescriptor(handle), POLLIN, 0};
  const int ready = poll(&waited, 1, milliseconds);
  if (ready < 0) {
    if (errno == EINTR) {
      // An interrupted wait counts as no datagram, so 0 can come before the time is up.
      return 0;
    }
    *error = SystemText("poll");
    return -1;
  }
  // A pending socket error also counts as ready; Receive then collects it.
  return ready > 0 ? 1 : 0;
}

int SimSocket::Receive(void* buffer, size_t size, uint32_t* address, uint16_t* port,
                       std::string* error) {
  sockaddr_in from{};
  iovec part{buffer, size};
  // Room for one time stamp, aligned because the CMSG macros read headers in place.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
  msghdr message{};
  message.msg_name = &from;
  message.msg_namelen = sizeof from;
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t length = recvmsg(AsDescriptor(handle), &message, 0);
  if (length < 0) {
    // A refused earlier send can surface here; it says nothing about this wait.
    if (errno == EINTR || errno == ECONNREFUSED || errno == EAGAIN) {
      return kTryAgain;
    }
    *error = SystemText("recvmsg");
    return -1;
  }
  // Cleared so that a datagram without a stamp does not keep the previous one's time.
  queuedNs = 0;
  for (cmsghdr* item = CMSG_FIRSTHDR(&message); item != nullptr;
       item = CMSG_NXTHDR(&message, item)) {
    if (item->cmsg_level == SOL_SOCKET && item->cmsg_type == SCM_TIMESTAMPNS) {
      timespec stamp{};
      std::memcpy(&stamp, CMSG_DATA(item), sizeof stamp);
      timespec now{};
      // The kernel stamps by the wall clock, so the difference needs the same clock.
      clock_gettime(CLOCK_REALTIME, &now);
      // Stamped at 10 s 999000000 ns and read at 11 s 1000000 ns: 1000000000 - 998000000 = 2000000
      // ns, or 2 ms.
      const int64_t waited = (int64_t{now.tv_sec} - stamp.tv_sec) * 1000000000 +
                             (int64_t{now.tv_nsec} - stamp.tv_nsec);
      // A clock set back in between would make it negative.
      queuedNs = std::max<int64_t>(waited, 0);
    }
  }
  *address = from.sin_family == AF_INET ? from.sin_addr.s_addr : 0;
  *port = from.sin_port;
  // A datagram longer than the buffer is cut to `size`; an empty one gives 0, which is no failure.
  return static_cast<int>(length);
}

}  // namespace tarnwick::sim
