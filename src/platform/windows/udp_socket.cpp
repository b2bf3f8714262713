// The UDP socket on Windows Sockets: event waits, receives, one send per datagram.
#include "platform/udp_socket.h"

// Windows Sockets before the rest of the system's headers.
#include <winsock2.h>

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
};

// Windows has no segmented or batched send for UDP: one call per datagram.
UdpSocket::UdpSocket() : sendMethod(SendMethod::Single) {}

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
  if (native == nullptr) {
    auto made = std::unique_ptr<Native>(new (std::nothrow) Native);
    if (made == nullptr) {
      lastError = WSA_NOT_ENOUGH_MEMORY;
      return -1;
    }
    made->readable = WSACreateEvent();
    if (made->readable == WSA_INVALID_EVENT) {
      lastError = WSAGetLastError();
      return -1;
    }
    if (WSAEventSelect(AsSocket(handle), made->readable, FD_READ) != 0) {
      lastError = WSAGetLastError();
      return -1;
    }
    native = std::move(made);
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
  if (native == nullptr && ioctlsocket(AsSocket(handle), FIONBIO, &nonBlocking) != 0) {
    lastError = WSAGetLastError();
    return -1;
  }
  int taken = 0;
  for (; taken < count; ++taken) {
    ReceivedDatagram& datagram = datagrams[taken];
    const int length = Receive(datagram.buffer, datagram.size, &datagram.sender);
    if (length < 0) {
      if (lastError == WSAEWOULDBLOCK || taken > 0) {
        return taken;
      }
      return -1;
    }
    datagram.length = length;
  }
  return taken;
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

bool UdpSocket::SendTo(const void* data, int length, const Ipv4Endpoint& destination) {
  if (sendShutDown) {
    lastError = WSAESHUTDOWN;
    return false;
  }
  const sockaddr_in address = ToSockaddr(destination);
  for (;;) {
    const int sent = sendto(AsSocket(handle), static_cast<const char*>(data), length, 0,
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
                             const Ipv4Endpoint& destination) {
  if (segmentSize <= 0 || totalLength < 0) {
    lastError = WSAEINVAL;
    return false;
  }
  bool allSent = true;
  for (int offset = 0; offset < totalLength; offset += segmentSize) {
    const int length = totalLength - offset < segmentSize ? totalLength - offset : segmentSize;
    if (!SendTo(data + offset, length, destination)) {
      allSent = false;
    }
  }
  return allSent;
}

// One WSASendTo per datagram, its two parts gathered by the system.
bool UdpSocket::SendDatagrams(const DatagramParts* datagrams, int count,
                              const Ipv4Endpoint& destination) {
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
      if (WSASendTo(AsSocket(handle), parts, 2, &sent, 0,
                    reinterpret_cast<const sockaddr*>(&address), sizeof address, nullptr,
                    nullptr) == 0) {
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
