#include "platform/udp_socket.h"

#include "platform/event.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>

#include <cstring>
#include <ctime>

namespace tarnwick {
namespace {

sockaddr_in ToSockaddr(const Ipv4Endpoint& endpoint) {
  sockaddr_in address;
  std::memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_port = endpoint.port;
  address.sin_addr.s_addr = endpoint.address;
  return address;
}

}  // namespace

uint32_t ParseIpv4Address(const char* text) {
  if (text == nullptr) {
    return INADDR_NONE;
  }
  return inet_addr(text);
}

uint16_t HostToNetworkPort(uint16_t port) {
  return htons(port);
}

bool StartNetworking(int* errorCode) {
  if (errorCode != nullptr) {
    *errorCode = 0;
  }
  return true;
}

void EndNetworking() {}

// A descriptor is all a Linux socket needs: its waits keep no state.
struct UdpSocket::Native {};

UdpSocket::UdpSocket() = default;

UdpSocket::~UdpSocket() {
  Close();
}

bool UdpSocket::Open() {
  if (handle >= 0) {
    return true;
  }
  handle = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (handle < 0) {
    lastError = errno;
    return false;
  }
  sendShutDown = false;
  return true;
}

bool UdpSocket::Bind(const Ipv4Endpoint& local) {
  // Text that is no address converts to the all-ones address. Linux would bind
  // to it, and the socket would then hear broadcasts only: refuse it as an
  // address that is not available here.
  if (local.address == INADDR_NONE) {
    lastError = EADDRNOTAVAIL;
    return false;
  }
  const sockaddr_in address = ToSockaddr(local);
  if (bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    lastError = errno;
    return false;
  }
  return true;
}

uint16_t UdpSocket::LocalPort() const {
  sockaddr_in address;
  socklen_t length = sizeof address;
  if (handle < 0 || getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return 0;
  }
  return ntohs(address.sin_port);
}

int UdpSocket::WaitReadable(int timeoutMicroseconds) {
  pollfd entry{static_cast<int>(handle), POLLIN, 0};
  const timespec timeout{timeoutMicroseconds / 1000000, (timeoutMicroseconds % 1000000) * 1000L};
  const int result = ppoll(&entry, 1, &timeout, nullptr);
  if (result < 0) {
    if (errno == EINTR) {
      return 0;
    }
    lastError = errno;
    return -1;
  }
  if (result == 0) {
    return 0;
  }
  if ((entry.revents & (POLLERR | POLLNVAL)) != 0 && (entry.revents & POLLIN) == 0) {
    lastError = (entry.revents & POLLNVAL) != 0 ? EBADF : EIO;
    return -1;
  }
  return 1;
}

int UdpSocket::WaitReadable(const Event& wake) {
  pollfd entries[2] = {
      {static_cast<int>(handle), POLLIN, 0},
      {wake.Descriptor(), POLLIN, 0},
  };
  const int result = ppoll(entries, 2, nullptr, nullptr);
  if (result < 0) {
    if (errno == EINTR) {
      return 0;
    }
    lastError = errno;
    return -1;
  }
  if ((entries[1].revents & POLLIN) != 0) {
    return 0;
  }
  if ((entries[0].revents & (POLLERR | POLLNVAL)) != 0 && (entries[0].revents & POLLIN) == 0) {
    lastError = (entries[0].revents & POLLNVAL) != 0 ? EBADF : EIO;
    return -1;
  }
  return (entries[0].revents & POLLIN) != 0 ? 1 : 0;
}

int UdpSocket::Receive(void* buffer, int size, Ipv4Endpoint* sender) {
  sockaddr_in from;
  std::memset(&from, 0, sizeof from);
  socklen_t fromLength = sizeof from;
  // MSG_TRUNC makes the call report the datagram's real length.
  const ssize_t length = recvfrom(handle, buffer, static_cast<size_t>(size), MSG_TRUNC,
                                  reinterpret_cast<sockaddr*>(&from), &fromLength);
  if (length < 0) {
    lastError = errno;
    return -1;
  }
  if (sender != nullptr) {
    sender->address = from.sin_addr.s_addr;
    sender->port = from.sin_port;
  }
  if (length > size) {
    lastError = EMSGSIZE;
  }
  return static_cast<int>(length);
}

bool UdpSocket::SendTo(const void* data, int length, const Ipv4Endpoint& destination) {
  if (sendShutDown) {
    lastError = EPIPE;
    return false;
  }
  const sockaddr_in address = ToSockaddr(destination);
  const ssize_t sent = sendto(handle, data, static_cast<size_t>(length), MSG_NOSIGNAL,
                              reinterpret_cast<const sockaddr*>(&address), sizeof address);
  if (sent < 0) {
    lastError = errno;
    return false;
  }
  return true;
}

bool UdpSocket::ShutdownSend() {
  // The socket is not connected, so the system call may report ENOTCONN; the
  // flag makes every later send fail regardless.
  sendShutDown = true;
  if (handle >= 0) {
    shutdown(handle, SHUT_WR);
  }
  return true;
}

void UdpSocket::Close() {
  if (handle >= 0) {
    close(handle);
    handle = -1;
  }
  sendShutDown = false;
}

SocketCondition UdpSocket::Classify(int errorNumber) {
  switch (errorNumber) {
    case EADDRINUSE:
      return SocketCondition::AddressInUse;
    case EADDRNOTAVAIL:
      return SocketCondition::AddressNotAvailable;
    case ECONNREFUSED:
      return SocketCondition::ConnectionRefused;
    case EMSGSIZE:
      return SocketCondition::MessageTooLong;
    default:
      return SocketCondition::Other;
  }
}

}  // namespace tarnwick
