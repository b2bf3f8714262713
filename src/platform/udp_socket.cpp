// The UDP socket on Linux: waits, batched receives and the segmented, batched or single sends.
#include "platform/udp_socket.h"

#include "platform/event.h"
#include "platform/send_calls.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>

#include <algorithm>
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

// Older C libraries lack the names; the kernel's values are fixed.
#ifndef UDP_SEGMENT
#define UDP_SEGMENT 103
#endif
#ifndef SOL_UDP
#define SOL_UDP 17
#endif

// The kernel's limits on one segmented send: segments per call, and the
// payload of the largest IPv4 UDP datagram.
constexpr int kMostSegments = 64;
constexpr int kMostPayload = 65507;

// What the system answers when it cannot segment on this socket or route:
// an old kernel, a socket without checksums, a device without the offload.
bool RefusesSegments(int error) {
  return error == EINVAL || error == ENOPROTOOPT || error == EIO || error == EOPNOTSUPP;
}

int Length(const DatagramParts& datagram) {
  return datagram.headLength + datagram.bodyLength;
}

// How many of the `count` datagrams from `datagrams` on one segmented send
// carries: a series of one size, of which only the last may be shorter
// (though not empty), within the kernel's limits. At least one.
int SegmentRun(const DatagramParts* datagrams, int count) {
  const int size = Length(datagrams[0]);
  if (size <= 0) {
    return 1;
  }
  int taken = 1;
  int total = size;
  while (taken < count && taken < kMostSegments) {
    const int next = Length(datagrams[taken]);
    if (next <= 0 || next > size || total + next > kMostPayload) {
      break;
    }
    total += next;
    ++taken;
    if (next < size) {
      break;
    }
  }
  return taken;
}

// The two parts of every datagram of `datagrams`, in order, into `parts`.
void PartsOf(const DatagramParts* datagrams, int count, iovec* parts) {
  for (int i = 0; i < count; ++i) {
    parts[2 * i] = {const_cast<uint8_t*>(datagrams[i].head),
                    static_cast<size_t>(datagrams[i].headLength)};
    parts[2 * i + 1] = {const_cast<uint8_t*>(datagrams[i].body),
                        static_cast<size_t>(datagrams[i].bodyLength)};
  }
}

// Room for one send's control data: a segment size and a source address.
struct SendControl {
  alignas(cmsghdr) uint8_t bytes[CMSG_SPACE(sizeof(uint16_t)) + CMSG_SPACE(sizeof(in_pktinfo))];
};

// Puts into `message` the control data for sending segments of
// `segmentSize` bytes (0: one datagram) from the local address `source`
// (0: the system's choice), in `control`; no control data when neither.
void SetControl(msghdr* message, SendControl* control, int segmentSize, uint32_t source) {
  std::memset(control->bytes, 0, sizeof control->bytes);
  size_t used = 0;
  if (segmentSize > 0) {
    auto* header = reinterpret_cast<cmsghdr*>(control->bytes);
    header->cmsg_level = SOL_UDP;
    header->cmsg_type = UDP_SEGMENT;
    header->cmsg_len = CMSG_LEN(sizeof(uint16_t));
    const auto size = static_cast<uint16_t>(segmentSize);
    std::memcpy(CMSG_DATA(header), &size, sizeof size);
    used += CMSG_SPACE(sizeof(uint16_t));
  }
  if (source != 0) {
    // The local address to send from; no interface, so the route picks it.
    auto* header = reinterpret_cast<cmsghdr*>(control->bytes + used);
    header->cmsg_level = IPPROTO_IP;
    header->cmsg_type = IP_PKTINFO;
    header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info;
    std::memset(&info, 0, sizeof info);
    info.ipi_spec_dst.s_addr = source;
    std::memcpy(CMSG_DATA(header), &info, sizeof info);
    used += CMSG_SPACE(sizeof(in_pktinfo));
  }
  message->msg_control = used > 0 ? control->bytes : nullptr;
  message->msg_controllen = used;
}

msghdr MessageTo(const sockaddr_in& to, iovec* parts, int partCount) {
  msghdr message;
  std::memset(&message, 0, sizeof message);
  message.msg_name = const_cast<sockaddr_in*>(&to);
  message.msg_namelen = sizeof to;
  message.msg_iov = parts;
  message.msg_iovlen = static_cast<size_t>(partCount);
  return message;
}

// One call for a run of datagrams as SegmentRun takes them; 0, or the error
// number.
int SendSegmented(const SendCalls& calls, int socket, const DatagramParts* datagrams, int count,
                  const sockaddr_in& to, uint32_t source) {
  iovec parts[2 * kMostSegments];
  PartsOf(datagrams, count, parts);
  msghdr message = MessageTo(to, parts, 2 * count);
  SendControl control;
  SetControl(&message, &control, count > 1 ? Length(datagrams[0]) : 0, source);
  return calls.SendMessage(socket, &message, MSG_NOSIGNAL) < 0 ? errno : 0;
}

// Up to kMostSegments datagrams through sendmmsg, resuming after a partial
// send; a datagram the system fails is skipped as a lost one. 0, or the last
// error.
int SendBatched(const SendCalls& calls, int socket, const DatagramParts* datagrams, int count,
                const sockaddr_in& to, uint32_t source) {
  mmsghdr messages[kMostSegments];
  iovec parts[2 * kMostSegments];
  PartsOf(datagrams, count, parts);
  // One source for all: the system only reads the control data.
  SendControl control;
  for (int i = 0; i < count; ++i) {
    std::memset(&messages[i], 0, sizeof messages[i]);
    messages[i].msg_hdr = MessageTo(to, parts + 2 * i, 2);
    SetControl(&messages[i].msg_hdr, &control, 0, source);
  }
  int error = 0;
  int next = 0;
  while (next < count) {
    const int sent = calls.SendMessages(socket, messages + next,
                                        static_cast<unsigned>(count - next), MSG_NOSIGNAL);
    if (sent < 0) {
      error = errno;
      if (error == ENOSYS) {
        return error;  // nothing went: the caller sends them one by one
      }
      ++next;
    } else {
      next += sent;
    }
  }
  return error;
}

int SendEach(const SendCalls& calls, int socket, const DatagramParts* datagrams, int count,
             const sockaddr_in& to, uint32_t source) {
  int error = 0;
  SendControl control;
  for (int i = 0; i < count; ++i) {
    iovec parts[2];
    PartsOf(datagrams + i, 1, parts);
    msghdr message = MessageTo(to, parts, 2);
    SetControl(&message, &control, 0, source);
    if (calls.SendMessage(socket, &message, MSG_NOSIGNAL) < 0) {
      error = errno;
    }
  }
  return error;
}

const SendCalls& SystemSendCalls() {
  static const SendCalls calls{};
  return calls;
}

}  // namespace

ssize_t SendCalls::SendMessage(int socket, const msghdr* message, int flags) const {
  return sendmsg(socket, message, flags);
}

int SendCalls::SendMessages(int socket, mmsghdr* messages, unsigned count, int flags) const {
  return sendmmsg(socket, messages, count, flags);
}

int SendCalls::ReceiveMessages(int socket, mmsghdr* messages, unsigned count, int flags) const {
  return recvmmsg(socket, messages, count, flags, nullptr);
}

int SendCalls::Poll(pollfd* entries, nfds_t count, const timespec* timeout) const {
  return ppoll(entries, count, timeout, nullptr);
}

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

UdpSocket::UdpSocket() : sendCalls(&SystemSendCalls()) {}

UdpSocket::UdpSocket(const SendCalls& calls) : sendCalls(&calls) {}

void UdpSocket::UseCalls(const SendCalls& calls) {
  sendCalls = &calls;
}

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
  // Best effort: the system holds it to its own limit (net.core.rmem_max).
  const int bufferBytes = kReceiveBufferBytes;
  setsockopt(static_cast<int>(handle), SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
  sendShutDown = false;
  receiveShutDown = false;
  destinationsKept = false;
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
  // On every address a datagram's destination comes with it; without it
  // the replies would go out from the route's preferred address, which a
  // console that asked another address of this computer drops.
  if (local.address == INADDR_ANY) {
    const int on = 1;
    // Without it the socket still serves, from the route's address.
    destinationsKept =
        setsockopt(static_cast<int>(handle), IPPROTO_IP, IP_PKTINFO, &on, sizeof on) == 0;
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
  const int result = sendCalls->Poll(&entry, 1, &timeout);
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

namespace {

// Waits for `socket` to be readable (1) or `wake` to be signalled (0), until
// `timeout` has passed (0) when there is one; -1 on failure, with the error
// number in `error`.
int WaitEither(const SendCalls& calls, int socket, const Event& wake, const timespec* timeout,
               int* error) {
  pollfd entries[2] = {
      {socket, POLLIN, 0},
      {wake.Descriptor(), POLLIN, 0},
  };
  const int result = calls.Poll(entries, 2, timeout);
  if (result < 0) {
    if (errno == EINTR) {
      return 0;
    }
    *error = errno;
    return -1;
  }
  if ((entries[1].revents & POLLIN) != 0) {
    return 0;
  }
  if ((entries[0].revents & (POLLERR | POLLNVAL)) != 0 && (entries[0].revents & POLLIN) == 0) {
    *error = (entries[0].revents & POLLNVAL) != 0 ? EBADF : EIO;
    return -1;
  }
  return (entries[0].revents & POLLIN) != 0 ? 1 : 0;
}

}  // namespace

int UdpSocket::WaitReadable(const Event& wake) {
  return WaitEither(*sendCalls, static_cast<int>(handle), wake, nullptr, &lastError);
}

int UdpSocket::WaitReadableUntil(const Event& wake,
                                 std::chrono::steady_clock::time_point deadline) {
  // steady_clock is CLOCK_MONOTONIC here, which ppoll counts with.
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) {
    return 0;
  }
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
  const timespec timeout{static_cast<time_t>(nanoseconds / 1000000000),
                         static_cast<long>(nanoseconds % 1000000000)};
  return WaitEither(*sendCalls, static_cast<int>(handle), wake, &timeout, &lastError);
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

namespace {

// Room for a received datagram's destination.
struct ReceiveControl {
  alignas(cmsghdr) uint8_t bytes[CMSG_SPACE(sizeof(in_pktinfo))];
};

// The local address that `message`'s control data names as the datagram's
// own (for a broadcast, the address of the interface it came in on); 0 when
// it names none.
uint32_t DestinationOf(msghdr* message) {
  for (cmsghdr* header = CMSG_FIRSTHDR(message); header != nullptr;
       header = CMSG_NXTHDR(message, header)) {
    if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO &&
        header->cmsg_len >= CMSG_LEN(sizeof(in_pktinfo))) {
      in_pktinfo info;
      std::memcpy(&info, CMSG_DATA(header), sizeof info);
      return info.ipi_spec_dst.s_addr;
    }
  }
  return 0;
}

}  // namespace

int UdpSocket::ReceiveWaiting(ReceivedDatagram* datagrams, int count) {
  return Take(datagrams, count, false);
}

int UdpSocket::ReceiveOrWait(const Event&, ReceivedDatagram* datagrams, int count) {
  return Take(datagrams, count, true);
}

int UdpSocket::Take(ReceivedDatagram* datagrams, int count, bool wait) {
  waitFailed = false;
  if (count < 0 || (count > 0 && datagrams == nullptr)) {
    lastError = EINVAL;
    return -1;
  }
  // Taken in groups of one call's worth; the first call that finds nothing
  // more ends it. Only the first may wait: it blocks until one datagram is
  // in, then takes what else waits without waiting (MSG_WAITFORONE).
  int taken = 0;
  while (taken < count) {
    const int group = std::min(kMostSegments, count - taken);
    mmsghdr messages[kMostSegments];
    iovec parts[kMostSegments];
    sockaddr_in senders[kMostSegments];
    ReceiveControl controls[kMostSegments];
    for (int i = 0; i < group; ++i) {
      ReceivedDatagram& datagram = datagrams[taken + i];
      parts[i] = {datagram.buffer, static_cast<size_t>(std::max(datagram.size, 0))};
      std::memset(&senders[i], 0, sizeof senders[i]);
      std::memset(&messages[i], 0, sizeof messages[i]);
      messages[i].msg_hdr.msg_name = &senders[i];
      messages[i].msg_hdr.msg_namelen = sizeof senders[i];
      messages[i].msg_hdr.msg_iov = &parts[i];
      messages[i].msg_hdr.msg_iovlen = 1;
      if (destinationsKept) {
        messages[i].msg_hdr.msg_control = controls[i].bytes;
        messages[i].msg_hdr.msg_controllen = sizeof controls[i].bytes;
      }
    }
    // MSG_TRUNC makes each length the datagram's own, as in Receive.
    const int flags = (wait && taken == 0 ? MSG_WAITFORONE : MSG_DONTWAIT) | MSG_TRUNC;
    const int got = sendCalls->ReceiveMessages(static_cast<int>(handle), messages,
                                               static_cast<unsigned>(group), flags);
    if (got < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        return taken;
      }
      // An error after datagrams were taken is met again by the next call.
      if (taken > 0) {
        return taken;
      }
      lastError = errno;
      return -1;
    }
    for (int i = 0; i < got; ++i) {
      // A receive that ShutdownReceive ended comes back empty and from
      // nobody: it is no datagram, and nothing comes after it.
      if (messages[i].msg_hdr.msg_namelen == 0) {
        return taken + i;
      }
      ReceivedDatagram& datagram = datagrams[taken + i];
      datagram.length = static_cast<int>(messages[i].msg_len);
      datagram.sender.address = senders[i].sin_addr.s_addr;
      datagram.sender.port = senders[i].sin_port;
      datagram.destination = destinationsKept ? DestinationOf(&messages[i].msg_hdr) : 0;
      if (datagram.length > datagram.size) {
        lastError = EMSGSIZE;
      }
    }
    taken += got;
    if (got < group) {
      return taken;
    }
  }
  return taken;
}

void UdpSocket::ShutdownReceive() {
  // An unconnected socket answers ENOTCONN but is shut for receiving all the
  // same: a blocked receive wakes and returns nothing, and so does every
  // later one that would wait.
  receiveShutDown = true;
  if (handle >= 0) {
    shutdown(static_cast<int>(handle), SHUT_RD);
  }
}

bool UdpSocket::Reopen() {
  if (!receiveShutDown) {
    return true;
  }
  sockaddr_in bound;
  socklen_t length = sizeof bound;
  if (handle < 0 ||
      getsockname(static_cast<int>(handle), reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
    lastError = handle < 0 ? EBADF : errno;
    return false;
  }
  const bool sendsShutDown = sendShutDown;
  Close();
  if (!Open() || !Bind({bound.sin_addr.s_addr, bound.sin_port})) {
    return false;
  }
  if (sendsShutDown) {
    ShutdownSend();
  }
  return true;
}

int UdpSocket::ReceiveBufferBytes() const {
  int bytes = 0;
  socklen_t length = sizeof bytes;
  if (handle < 0 ||
      getsockopt(static_cast<int>(handle), SOL_SOCKET, SO_RCVBUF, &bytes, &length) != 0) {
    return 0;
  }
  return bytes;
}

bool UdpSocket::SendTo(const void* data, int length, const Ipv4Endpoint& destination,
                       uint32_t source) {
  if (sendShutDown) {
    lastError = EPIPE;
    return false;
  }
  const sockaddr_in address = ToSockaddr(destination);
  ssize_t sent = 0;
  if (source == 0) {
    sent = sendto(handle, data, static_cast<size_t>(length), MSG_NOSIGNAL,
                  reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } else {
    iovec part{const_cast<void*>(data), static_cast<size_t>(length)};
    msghdr message = MessageTo(address, &part, 1);
    SendControl control;
    SetControl(&message, &control, 0, source);
    sent = sendCalls->SendMessage(static_cast<int>(handle), &message, MSG_NOSIGNAL);
  }
  if (sent < 0) {
    lastError = errno;
    return false;
  }
  return true;
}

bool UdpSocket::SendSegments(const uint8_t* data, int segmentSize, int totalLength,
                             const Ipv4Endpoint& destination, uint32_t source) {
  if (segmentSize <= 0 || segmentSize > kMostPayload || totalLength < 0) {
    lastError = EINVAL;
    return false;
  }
  if (sendShutDown) {
    lastError = EPIPE;
    return false;
  }
  // Handed on in groups of one segmented send's worth, each datagram its
  // stretch of `data` as the head and no body.
  DatagramParts group[kMostSegments];
  bool allSent = true;
  for (int offset = 0; offset < totalLength;) {
    int count = 0;
    for (; count < kMostSegments && offset < totalLength; ++count, offset += segmentSize) {
      group[count] = {data + offset, std::min(segmentSize, totalLength - offset), nullptr, 0};
    }
    if (!SendDatagrams(group, count, destination, source)) {
      allSent = false;
    }
  }
  return allSent;
}

bool UdpSocket::SendDatagrams(const DatagramParts* datagrams, int count,
                              const Ipv4Endpoint& destination, uint32_t source) {
  if (sendShutDown) {
    lastError = EPIPE;
    return false;
  }
  if (!AreWhole(datagrams, count)) {
    lastError = EINVAL;
    return false;
  }
  const sockaddr_in address = ToSockaddr(destination);
  const int socket = static_cast<int>(handle);
  bool allSent = true;
  for (int next = 0; next < count;) {
    const DatagramParts* run = datagrams + next;
    const int taken = SegmentRun(run, count - next);
    int error = 0;
    SendMethod method = sendMethod.load(std::memory_order_relaxed);
    // Two datagrams (a short reply's Data and its End) go in one sendmmsg:
    // for so few, cutting up a segmented send costs the receiving end more
    // than it saves (2 us of a round trip on loopback).
    bool batched = false;
    if (method == SendMethod::Segments && taken == 2) {
      error = SendBatched(*sendCalls, socket, run, taken, address, source);
      batched = error != ENOSYS;
    }
    if (method == SendMethod::Segments && !batched) {
      error = SendSegmented(*sendCalls, socket, run, taken, address, source);
      if (RefusesSegments(error)) {
        method = SendMethod::Batch;
        sendMethod.store(method, std::memory_order_relaxed);
      }
    }
    if (method == SendMethod::Batch) {
      error = SendBatched(*sendCalls, socket, run, taken, address, source);
      if (error == ENOSYS) {
        method = SendMethod::Single;
        sendMethod.store(method, std::memory_order_relaxed);
      }
    }
    if (method == SendMethod::Single) {
      error = SendEach(*sendCalls, socket, run, taken, address, source);
    }
    if (error != 0) {
      lastError = error;
      allSent = false;
    }
    next += taken;
  }
  return allSent;
}

void UdpSocket::StartSendsWith(SendMethod method) {
  sendMethod.store(method, std::memory_order_relaxed);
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
  receiveShutDown = false;
  destinationsKept = false;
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

int UdpSocket::MessageTooLongError() {
  return EMSGSIZE;
}

}  // namespace tarnwick
