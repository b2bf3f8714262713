// The UDP socket on Windows Sockets: event waits, receives, one send per datagram.
#include "platform/udp_socket.h"

// Windows Sockets before the rest of the system's headers.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <mswsock.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "platform/event.h"

namespace tarnwick {
namespace {

// Asks a UDP socket not to report an earlier send's "port unreachable" as a
// failed receive: a console that went away must not end the server, and on
// Linux an unconnected socket never reports it either.
constexpr DWORD kUdpConnectionReset = IOC_IN | IOC_VENDOR | 12;

SOCKET AsSocket(intptr_t value) {
  return static_cast<SOCKET>(value);
}

sockaddr_in ToSockaddr(const Ipv4Endpoint& endpoint) {
  sockaddr_in address;
  std::memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_port = endpoint.port;
  address.sin_addr.s_addr = endpoint.address;
  return address;
}

// 1 when `socket` can be read (or written) within `timeout`, 0 when not, -1
// on failure; a null `timeout` waits without limit.
int SelectOne(SOCKET socket, bool forWriting, timeval* timeout, int* error) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(socket, &set);
  const int result =
      select(0, forWriting ? nullptr : &set, forWriting ? &set : nullptr, nullptr, timeout);
  if (result == SOCKET_ERROR) {
    *error = WSAGetLastError();
    return -1;
  }
  return result > 0 ? 1 : 0;
}

// The local address that a received message's control data names as the
// datagram's destination; 0 when it names none, or a broadcast or multicast
// one, which no reply may come from.
uint32_t DestinationOf(WSAMSG* message) {
  for (WSACMSGHDR* header = WSA_CMSG_FIRSTHDR(message); header != nullptr;
       header = WSA_CMSG_NXTHDR(message, header)) {
    if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO &&
        header->cmsg_len >= WSA_CMSG_LEN(sizeof(IN_PKTINFO))) {
      IN_PKTINFO info;
      std::memcpy(&info, WSA_CMSG_DATA(header), sizeof info);
      const uint32_t host = ntohl(info.ipi_addr.s_addr);
      if (host == INADDR_BROADCAST || (host >> 28) == 0xE) {
        return 0;
      }
      return info.ipi_addr.s_addr;
    }
  }
  return 0;
}

// Room for one datagram's destination, received or sent.
struct PacketInfoControl {
  alignas(WSACMSGHDR) char bytes[WSA_CMSG_SPACE(sizeof(IN_PKTINFO))];
};

// Sends the `count` parts to `to` from the local address `source` in one
// WSASendMsg; 0 or SOCKET_ERROR as WSASendTo.
int SendFrom(SOCKET socket, WSABUF* parts, DWORD count, const sockaddr_in& to, uint32_t source) {
  PacketInfoControl control;
  std::memset(control.bytes, 0, sizeof control.bytes);
  WSAMSG message;
  std::memset(&message, 0, sizeof message);
  message.name = reinterpret_cast<sockaddr*>(const_cast<sockaddr_in*>(&to));
  message.namelen = sizeof to;
  message.lpBuffers = parts;
  message.dwBufferCount = count;
  message.Control.buf = control.bytes;
  message.Control.len = sizeof control.bytes;
  WSACMSGHDR* header = WSA_CMSG_FIRSTHDR(&message);
  header->cmsg_level = IPPROTO_IP;
  header->cmsg_type = IP_PKTINFO;
  header->cmsg_len = WSA_CMSG_LEN(sizeof(IN_PKTINFO));
  IN_PKTINFO info;
  std::memset(&info, 0, sizeof info);
  info.ipi_addr.s_addr = source;
  std::memcpy(WSA_CMSG_DATA(header), &info, sizeof info);
  DWORD sent = 0;
  return WSASendMsg(socket, &message, 0, &sent, nullptr, nullptr);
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
  WSADATA data;
  const int result = WSAStartup(MAKEWORD(1, 1), &data);
  if (errorCode != nullptr) {
    *errorCode = result;
  }
  return result == 0;
}

void EndNetworking() {
  WSACleanup();
}

// The event that tells the socket is readable, made at the first wait that
// also watches a stop signal; and whether a wait without it came since,
// after which the event may still note a datagram already taken.
struct UdpSocket::Native {
  Native() = default;
  ~Native() {
    if (readable != WSA_INVALID_EVENT) {
      WSACloseEvent(readable);
    }
  }
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;

  WSAEVENT readable = WSA_INVALID_EVENT;
  bool noteMayBeStale = false;
  // The receive that brings a datagram's destination, on a socket bound to
  // every address; null elsewhere.
  LPFN_WSARECVMSG receiveMessage = nullptr;
};

// Windows has no segmented or batched send for UDP: one call per datagram.
UdpSocket::UdpSocket() : sendMethod(SendMethod::Single) {}

// One send method, and no calls to stand in for.
UdpSocket::UdpSocket(const SendCalls&) : UdpSocket() {}

void UdpSocket::UseCalls(const SendCalls&) {}

UdpSocket::~UdpSocket() {
  Close();
}

bool UdpSocket::Open() {
  if (handle >= 0) {
    return true;
  }
  const SOCKET created = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (created == INVALID_SOCKET) {
    lastError = WSAGetLastError();
    return false;
  }
  // Not inherited by the upload tool that the server launches.
  SetHandleInformation(reinterpret_cast<HANDLE>(created), HANDLE_FLAG_INHERIT, 0);
  BOOL reportReset = FALSE;
  DWORD returned = 0;
  WSAIoctl(created, kUdpConnectionReset, &reportReset, sizeof reportReset, nullptr, 0, &returned,
           nullptr, nullptr);
  // Best effort, as on Linux.
  const int bufferBytes = kReceiveBufferBytes;
  setsockopt(created, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bufferBytes),
             sizeof bufferBytes);
  handle = static_cast<intptr_t>(created);
  sendShutDown = false;
  destinationsKept = false;
  return true;
}

bool UdpSocket::Bind(const Ipv4Endpoint& local) {
  // Text that is no address converts to the all-ones address, which hears
  // broadcasts only: refuse it as an address that is not available here.
  if (local.address == INADDR_NONE) {
    lastError = WSAEADDRNOTAVAIL;
    return false;
  }
  const sockaddr_in address = ToSockaddr(local);
  if (bind(AsSocket(handle), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    lastError = WSAGetLastError();
    return false;
  }
  // On every address each datagram's destination comes with it, through
  // WSARecvMsg, which the system hands out only by this request; without
  // either the socket still serves, from the route's address.
  if (local.address == INADDR_ANY) {
    const DWORD on = 1;
    GUID id = WSAID_WSARECVMSG;
    LPFN_WSARECVMSG receive = nullptr;
    DWORD returned = 0;
    if (setsockopt(AsSocket(handle), IPPROTO_IP, IP_PKTINFO, reinterpret_cast<const char*>(&on),
                   sizeof on) == 0 &&
        WSAIoctl(AsSocket(handle), SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof id, &receive,
                 sizeof receive, &returned, nullptr, nullptr) == 0 &&
        receive != nullptr && MakeNative()) {
      native->receiveMessage = receive;
      destinationsKept = true;
    }
  }
  return true;
}

uint16_t UdpSocket::LocalPort() const {
  sockaddr_in address;
  int length = sizeof address;
  if (handle < 0 ||
      getsockname(AsSocket(handle), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return 0;
  }
  return ntohs(address.sin_port);
}

int UdpSocket::WaitReadable(int timeoutMicroseconds) {
  if (native != nullptr) {
    native->noteMayBeStale = true;
  }
  timeval timeout{timeoutMicroseconds / 1000000, timeoutMicroseconds % 1000000};
  return SelectOne(AsSocket(handle), false, &timeout, &lastError);
}

int UdpSocket::WaitReadable(const Event& wake) {
  return WaitReadableUntil(wake, std::chrono::steady_clock::time_point::max());
}

int UdpSocket::WaitReadableUntil(const Event& wake,
                                 std::chrono::steady_clock::time_point deadline) {
  HANDLE stop = static_cast<HANDLE>(wake.NativeHandle());
  if (handle < 0 || stop == nullptr) {
    lastError = WSAENOTSOCK;
    return -1;
  }
  // The socket signals its own event once it has a datagram; it stays so
  // selected (and so non-blocking) until it is closed.
  if (!MakeNative()) {
    return -1;
  }
  if (native->readable == WSA_INVALID_EVENT) {
    const WSAEVENT made = WSACreateEvent();
    if (made == WSA_INVALID_EVENT) {
      lastError = WSAGetLastError();
      return -1;
    }
    if (WSAEventSelect(AsSocket(handle), made, FD_READ) != 0) {
      lastError = WSAGetLastError();
      WSACloseEvent(made);
      return -1;
    }
    native->readable = made;
  }
  // The stop signal comes first, so that a stop wins over a waiting datagram.
  const HANDLE waited[2] = {stop, native->readable};
  for (;;) {
    // Waits count whole milliseconds here, rounded up; the greatest deadline
    // means none.
    DWORD milliseconds = INFINITE;
    if (deadline != std::chrono::steady_clock::time_point::max()) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        return 0;
      }
      milliseconds = static_cast<DWORD>(std::min<int64_t>(left.count(), INFINITE - 1));
    }
    const DWORD result = WaitForMultipleObjects(2, waited, FALSE, milliseconds);
    if (result == WAIT_OBJECT_0 || result == WAIT_TIMEOUT) {
      return 0;
    }
    if (result != WAIT_OBJECT_0 + 1) {
      lastError = static_cast<int>(GetLastError());
      return -1;
    }
    WSANETWORKEVENTS events{};
    if (WSAEnumNetworkEvents(AsSocket(handle), native->readable, &events) != 0) {
      lastError = WSAGetLastError();
      return -1;
    }
    if ((events.lNetworkEvents & FD_READ) != 0 && !native->noteMayBeStale) {
      return 1;
    }
    // Datagrams received after another kind of wait may have left this note
    // behind with nothing to read: only a readable socket counts then.
    native->noteMayBeStale = false;
    timeval now{0, 0};
    const int readable = SelectOne(AsSocket(handle), false, &now, &lastError);
    if (readable != 0) {
      return readable;
    }
  }
}

int UdpSocket::Receive(void* buffer, int size, Ipv4Endpoint* sender) {
  sockaddr_in from;
  std::memset(&from, 0, sizeof from);
  int fromLength = sizeof from;
  int length = recvfrom(AsSocket(handle), static_cast<char*>(buffer), size, 0,
                        reinterpret_cast<sockaddr*>(&from), &fromLength);
  if (length == SOCKET_ERROR) {
    lastError = WSAGetLastError();
    // The system tells a datagram longer than the buffer, but not its
    // length: it is reported as one byte longer than would fit.
    if (lastError != WSAEMSGSIZE) {
      return -1;
    }
    length = size + 1;
  }
  if (sender != nullptr) {
    sender->address = from.sin_addr.s_addr;
    sender->port = from.sin_port;
  }
  return length;
}

int UdpSocket::ReceiveWaiting(ReceivedDatagram* datagrams, int count) {
  if (count < 0 || (count > 0 && datagrams == nullptr)) {
    lastError = WSAEINVAL;
    return -1;
  }
  // No batched receive here: receives that do not wait, until none is left.
  // A socket that a wait with a stop signal has event-selected is
  // non-blocking already.
  u_long nonBlocking = 1;
  if ((native == nullptr || native->readable == WSA_INVALID_EVENT) &&
      ioctlsocket(AsSocket(handle), FIONBIO, &nonBlocking) != 0) {
    lastError = WSAGetLastError();
    return -1;
  }
  int taken = 0;
  for (; taken < count; ++taken) {
    ReceivedDatagram& datagram = datagrams[taken];
    const int length = destinationsKept ? ReceiveMessage(&datagram)
                                        : Receive(datagram.buffer, datagram.size, &datagram.sender);
    if (length < 0) {
      if (lastError == WSAEWOULDBLOCK || taken > 0) {
        return taken;
      }
      return -1;
    }
    datagram.length = length;
    if (!destinationsKept) {
      datagram.destination = 0;
    }
  }
  return taken;
}

int UdpSocket::ReceiveOrWait(const Event& wake, ReceivedDatagram* datagrams, int count) {
  // Windows keeps its event wait: a blocking receive here could only be
  // woken by closing the socket under it.
  waitFailed = false;
  const int ready = WaitReadableUntil(wake, std::chrono::steady_clock::time_point::max());
  if (ready <= 0) {
    waitFailed = ready < 0;
    return ready;
  }
  return ReceiveWaiting(datagrams, count);
}

void UdpSocket::ShutdownReceive() {}

bool UdpSocket::Reopen() {
  return true;
}

bool UdpSocket::MakeNative() {
  if (native != nullptr) {
    return true;
  }
  native.reset(new (std::nothrow) Native);
  if (native == nullptr) {
    lastError = WSA_NOT_ENOUGH_MEMORY;
    return false;
  }
  return true;
}

int UdpSocket::ReceiveMessage(ReceivedDatagram* datagram) {
  sockaddr_in from;
  std::memset(&from, 0, sizeof from);
  WSABUF part{static_cast<ULONG>(std::max(datagram->size, 0)),
              reinterpret_cast<char*>(datagram->buffer)};
  PacketInfoControl control;
  WSAMSG message;
  std::memset(&message, 0, sizeof message);
  message.name = reinterpret_cast<sockaddr*>(&from);
  message.namelen = sizeof from;
  message.lpBuffers = &part;
  message.dwBufferCount = 1;
  message.Control.buf = control.bytes;
  message.Control.len = sizeof control.bytes;
  DWORD received = 0;
  int length = 0;
  if (native->receiveMessage(AsSocket(handle), &message, &received, nullptr, nullptr) != 0) {
    lastError = WSAGetLastError();
    // As in Receive: a datagram longer than the buffer reads as one byte
    // longer than would fit.
    if (lastError != WSAEMSGSIZE) {
      return -1;
    }
    length = datagram->size + 1;
  } else if ((message.dwFlags & MSG_TRUNC) != 0) {
    lastError = WSAEMSGSIZE;
    length = datagram->size + 1;
  } else {
    length = static_cast<int>(received);
  }
  datagram->sender.address = from.sin_addr.s_addr;
  datagram->sender.port = from.sin_port;
  datagram->destination = DestinationOf(&message);
  return length;
}

int UdpSocket::ReceiveBufferBytes() const {
  int bytes = 0;
  int length = sizeof bytes;
  if (handle < 0 || getsockopt(AsSocket(handle), SOL_SOCKET, SO_RCVBUF,
                               reinterpret_cast<char*>(&bytes), &length) != 0) {
    return 0;
  }
  return bytes;
}

bool UdpSocket::SendTo(const void* data, int length, const Ipv4Endpoint& destination,
                       uint32_t source) {
  if (sendShutDown) {
    lastError = WSAESHUTDOWN;
    return false;
  }
  const sockaddr_in address = ToSockaddr(destination);
  WSABUF part{static_cast<ULONG>(length), const_cast<char*>(static_cast<const char*>(data))};
  for (;;) {
    const int sent = source != 0
                         ? SendFrom(AsSocket(handle), &part, 1, address, source)
                         : sendto(AsSocket(handle), static_cast<const char*>(data), length, 0,
                                  reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (sent != SOCKET_ERROR) {
      return true;
    }
    lastError = WSAGetLastError();
    // The socket is non-blocking once its wait watches a stop signal: a full
    // send buffer is waited out, as a blocking send would.
    if (lastError != WSAEWOULDBLOCK || SelectOne(AsSocket(handle), true, nullptr, &lastError) < 0) {
      return false;
    }
  }
}

bool UdpSocket::SendSegments(const uint8_t* data, int segmentSize, int totalLength,
                             const Ipv4Endpoint& destination, uint32_t source) {
  if (segmentSize <= 0 || totalLength < 0) {
    lastError = WSAEINVAL;
    return false;
  }
  bool allSent = true;
  for (int offset = 0; offset < totalLength; offset += segmentSize) {
    const int length = totalLength - offset < segmentSize ? totalLength - offset : segmentSize;
    if (!SendTo(data + offset, length, destination, source)) {
      allSent = false;
    }
  }
  return allSent;
}

// One WSASendTo per datagram, its two parts gathered by the system.
bool UdpSocket::SendDatagrams(const DatagramParts* datagrams, int count,
                              const Ipv4Endpoint& destination, uint32_t source) {
  if (sendShutDown) {
    lastError = WSAESHUTDOWN;
    return false;
  }
  if (!AreWhole(datagrams, count)) {
    lastError = WSAEINVAL;
    return false;
  }
  const sockaddr_in address = ToSockaddr(destination);
  bool allSent = true;
  for (int i = 0; i < count; ++i) {
    WSABUF parts[2] = {
        {static_cast<ULONG>(datagrams[i].headLength),
         const_cast<char*>(reinterpret_cast<const char*>(datagrams[i].head))},
        {static_cast<ULONG>(datagrams[i].bodyLength),
         const_cast<char*>(reinterpret_cast<const char*>(datagrams[i].body))},
    };
    for (;;) {
      DWORD sent = 0;
      const int result = source != 0 ? SendFrom(AsSocket(handle), parts, 2, address, source)
                                     : WSASendTo(AsSocket(handle), parts, 2, &sent, 0,
                                                 reinterpret_cast<const sockaddr*>(&address),
                                                 sizeof address, nullptr, nullptr);
      if (result == 0) {
        break;
      }
      lastError = WSAGetLastError();
      // A full send buffer of the non-blocking socket is waited out, as in
      // SendTo.
      if (lastError != WSAEWOULDBLOCK ||
          SelectOne(AsSocket(handle), true, nullptr, &lastError) < 0) {
        allSent = false;
        break;
      }
    }
  }
  return allSent;
}

void UdpSocket::StartSendsWith(SendMethod) {}

bool UdpSocket::ShutdownSend() {
  // The socket is not connected, so the system call may fail; the flag makes
  // every later send fail regardless.
  sendShutDown = true;
  if (handle >= 0) {
    shutdown(AsSocket(handle), SD_SEND);
  }
  return true;
}

void UdpSocket::Close() {
  if (handle >= 0) {
    closesocket(AsSocket(handle));
    handle = -1;
  }
  native.reset();
  sendShutDown = false;
  destinationsKept = false;
}

SocketCondition UdpSocket::Classify(int errorNumber) {
  switch (errorNumber) {
    case WSAEADDRINUSE:
      return SocketCondition::AddressInUse;
    case WSAEADDRNOTAVAIL:
      return SocketCondition::AddressNotAvailable;
    case WSAECONNREFUSED:
      return SocketCondition::ConnectionRefused;
    case WSAEMSGSIZE:
      return SocketCondition::MessageTooLong;
    default:
      return SocketCondition::Other;
  }
}

int UdpSocket::MessageTooLongError() {
  return WSAEMSGSIZE;
}

}  // namespace tarnwick
