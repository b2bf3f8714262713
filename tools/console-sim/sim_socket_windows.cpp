// console-sim's UDP socket on Windows Sockets.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>

#include "sim_socket.h"

namespace tarnwick::sim {
namespace {

// Keeps a UDP socket from reporting an earlier send's "port unreachable" as a
// failed receive.
constexpr DWORD kUdpConnectionReset = IOC_IN | IOC_VENDOR | 12;

// Reads the calling thread's last Windows Sockets error, so it has to run before another socket
// call replaces it.
std::string SystemText(const char* what) {
  return std::string(what) + ": Windows Sockets error " + std::to_string(WSAGetLastError());
}

SOCKET AsSocket(intptr_t handle) {
  return static_cast<SOCKET>(handle);
}

// Windows Sockets start once for the process and stay up until it ends.
bool StartSockets(std::string* error) {
  // Both are static, so later calls see the first start's outcome; a failed start is not tried
  // again.
  static std::once_flag once;
  static int result = 0;
  std::call_once(once, [] {
    WSADATA data;
    result = WSAStartup(MAKEWORD(2, 2), &data);
  });
  // WSAStartup hands back its error directly, so the text uses `result` and not WSAGetLastError.
  if (result != 0) {
    *error = "WSAStartup: error " + std::to_string(result);
    return false;
  }
  return true;
}

}  // namespace

bool ParseIpv4(const std::string& text, uint32_t* address) {
  in_addr parsed{};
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
  Close();
  // No socket can be created before Windows Sockets have started.
  if (!StartSockets(error)) {
    return false;
  }
  const SOCKET created = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (created == INVALID_SOCKET) {
    *error = SystemText("socket");
    return false;
  }
  // INVALID_SOCKET is ruled out by now, and -1 stays the mark of a closed socket. Storing the
  // handle before the bind lets Close release it on failure.
  handle = static_cast<intptr_t>(created);
  BOOL reportReset = FALSE;
  DWORD returned = 0;
  // The result is not checked: if the setting does not take, Receive still turns WSAECONNRESET
  // into kTryAgain.
  WSAIoctl(created, kUdpConnectionReset, &reportReset, sizeof reportReset, nullptr, 0, &returned,
           nullptr, nullptr);
  if (receiveBufferBytes > 0) {
    setsockopt(created, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&receiveBufferBytes),
               sizeof receiveBufferBytes);
  }
  sockaddr_in bound{};
  bound.sin_family = AF_INET;
  bound.sin_port = htons(port);
  bound.sin_addr.s_addr = address;
  if (bind(created, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0) {
    *error = SystemText("bind");
    // The error text is made first, because closesocket can replace the last error.
    Close();
    return false;
  }
  return true;
}

void SimSocket::Close() {
  if (handle >= 0) {
    closesocket(AsSocket(handle));
    handle = -1;
  }
}

uint16_t SimSocket::LocalPort() const {
  sockaddr_in bound{};
  int length = sizeof bound;
  if (handle < 0 ||
      getsockname(AsSocket(handle), reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
    // Port 0 stands for a socket that is not open or whose name cannot be read.
    return 0;
  }
  return ntohs(bound.sin_port);
}

bool SimSocket::SendTo(const void* data, size_t length, uint32_t address, uint16_t port,
                       std::string* error) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  // Taken as it is, in network order; Open converts its port because that one comes in host order.
  to.sin_port = port;
  to.sin_addr.s_addr = address;
  if (sendto(AsSocket(handle), static_cast<const char*>(data), static_cast<int>(length), 0,
             reinterpret_cast<const sockaddr*>(&to), sizeof to) == SOCKET_ERROR) {
    *error = SystemText("sendto");
    return false;
  }
  return true;
}

int SimSocket::Wait(int milliseconds, std::string* error) {
  // Built anew for each call, since select overwrites the set with the sockets that are ready.
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(AsSocket(handle), &readable);
  // Splits the time into seconds and microseconds: 2500 ms becomes 2 s and 500 * 1000 = 500000 us.
  timeval timeout{milliseconds / 1000, (milliseconds % 1000) * 1000};
  // Windows ignores the first argument, which elsewhere is the highest descriptor plus one.
  const int ready = select(0, &readable, nullptr, nullptr, &timeout);
  if (ready == SOCKET_ERROR) {
    *error = SystemText("select");
    return -1;
  }
  return ready > 0 ? 1 : 0;
}

int SimSocket::Receive(void* buffer, size_t size, uint32_t* address, uint16_t* port,
                       std::string* error) {
  sockaddr_in from{};
  int fromLength = sizeof from;
  // A datagram larger than `size` makes recvfrom fail with WSAEMSGSIZE, which ends in -1 below.
  const int length = recvfrom(AsSocket(handle), static_cast<char*>(buffer), static_cast<int>(size),
                              0, reinterpret_cast<sockaddr*>(&from), &fromLength);
  if (length == SOCKET_ERROR) {
    const int code = WSAGetLastError();
    // None of these says that the socket is unusable, so the caller may simply wait again;
    // `address` and `port` stay unset.
    if (code == WSAECONNRESET || code == WSAEWOULDBLOCK || code == WSAEINTR) {
      return kTryAgain;
    }
    *error = SystemText("recvfrom");
    return -1;
  }
  *address = from.sin_family == AF_INET ? from.sin_addr.s_addr : 0;
  *port = from.sin_port;
  // No receive time is read here, so QueuedNs stays at its initial 0.
  return length;
}

}  // namespace tarnwick::sim
