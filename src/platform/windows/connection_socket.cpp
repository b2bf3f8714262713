// Calls on a connected TCP socket on Windows: WSAPoll, recv, send, shutdown, and the wakes that
// end a wait when another thread shuts its socket down.
#include "platform/connection_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <climits>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "platform/windows/wide_path.h"

namespace tarnwick {

namespace {

SOCKET Handle(SocketHandle socket) {
  return static_cast<SOCKET>(socket);
}

int Clamp(size_t size) {
  return size > INT_MAX ? INT_MAX : static_cast<int>(size);
}

bool EndOf(const sockaddr_storage& address, std::string* text, int* port) {
  if (address.ss_family != AF_INET) {
    return false;
  }
  sockaddr_in in;
  memcpy(&in, &address, sizeof in);
  char buffer[INET_ADDRSTRLEN] = {};
  if (inet_ntop(AF_INET, &in.sin_addr, buffer, sizeof buffer) == nullptr) {
    return false;
  }
  *text = buffer;
  *port = ntohs(in.sin_port);
  return true;
}

// A wait of WSAPoll does not return when another thread of this process shuts
// its socket down, so each wait also watches a loopback datagram socket of its
// own, taken from a small pool, to which a shutdown of the waited socket sends
// one datagram.
struct WakeSocket {
  SOCKET socket = INVALID_SOCKET;
  sockaddr_in address{};
};

class Wakes {
 public:
  enum class Begun { Shut, Watching, Unwatched };

  // Registers a wait on `socket`: Shut when it is already shut down,
  // Unwatched when no wake socket could be had (the wait then sees only the
  // socket, as before).
  Begun Begin(SOCKET socket, WakeSocket* wake) {
    std::lock_guard<std::mutex> lock(mutex);
    if (shut.count(socket) != 0) {
      return Begun::Shut;
    }
    if (idle.empty()) {
      WakeSocket made;
      if (!Make(&made)) {
        return Begun::Unwatched;
      }
      idle.push_back(made);
    }
    *wake = idle.back();
    idle.pop_back();
    waits.emplace(socket, wake->socket);
    addresses[wake->socket] = wake->address;
    return Begun::Watching;
  }

  void End(SOCKET socket, const WakeSocket& wake) {
    Drain(wake.socket);
    std::lock_guard<std::mutex> lock(mutex);
    for (auto [at, last] = waits.equal_range(socket); at != last; ++at) {
      if (at->second == wake.socket) {
        waits.erase(at);
        break;
      }
    }
    idle.push_back(wake);
  }

  bool IsShut(SOCKET socket) {
    std::lock_guard<std::mutex> lock(mutex);
    return shut.count(socket) != 0;
  }

  // Marks `socket` shut down and wakes every wait on it.
  void Shut(SOCKET socket) {
    std::lock_guard<std::mutex> lock(mutex);
    shut.insert(socket);
    for (auto [at, last] = waits.equal_range(socket); at != last; ++at) {
      const sockaddr_in& to = addresses[at->second];
      sendto(at->second, "", 1, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
  }

  // A closed socket's number may be given to the next one.
  void Closed(SOCKET socket) {
    std::lock_guard<std::mutex> lock(mutex);
    shut.erase(socket);
  }

  // Takes the datagrams that have come, without waiting.
  static void Drain(SOCKET wake) {
    char byte[16];
    while (recv(wake, byte, sizeof byte, 0) >= 0) {
    }
  }

 private:
  static bool Make(WakeSocket* wake) {
    const SOCKET made = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (made == INVALID_SOCKET) {
      return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    u_long nonBlocking = 1;
    if (bind(made, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(made, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ioctlsocket(made, FIONBIO, &nonBlocking) != 0) {
      closesocket(made);
      return false;
    }
    wake->socket = made;
    wake->address = address;
    return true;
  }

  std::mutex mutex;
  std::vector<WakeSocket> idle;
  std::multimap<SOCKET, SOCKET> waits;  // waited socket, its wait's wake socket
  std::map<SOCKET, sockaddr_in> addresses;
  std::set<SOCKET> shut;
};

// Made on first use and kept to the end of the process, as the sockets it
// serves may be waited on until then; the page's threads are joined before.
Wakes& TheWakes() {
  static Wakes wakes;
  return wakes;
}

}  // namespace

int WaitSocket(SocketHandle socket, bool forWriting, int milliseconds) {
  using Clock = std::chrono::steady_clock;
  const SOCKET handle = Handle(socket);
  const auto deadline =
      Clock::now() + std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds);
  WakeSocket wake;
  const Wakes::Begun begun = TheWakes().Begin(handle, &wake);
  if (begun == Wakes::Begun::Shut) {
    return 1;
  }
  const bool watching = begun == Wakes::Begun::Watching;
  int result = 0;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    WSAPOLLFD entries[2] = {};
    entries[0].fd = handle;
    entries[0].events = forWriting ? POLLWRNORM : POLLRDNORM;
    entries[1].fd = wake.socket;
    entries[1].events = POLLRDNORM;
    const int ready = WSAPoll(entries, watching ? 2 : 1, left > 0 ? static_cast<int>(left) : 0);
    if (ready <= 0 || entries[0].revents != 0) {
      result = ready < 0 ? -1 : (ready == 0 ? 0 : 1);
      break;
    }
    // The wake came: for this socket, or one left from an earlier wait.
    Wakes::Drain(wake.socket);
    if (TheWakes().IsShut(handle)) {
      result = 1;
      break;
    }
  }
  if (watching) {
    TheWakes().End(handle, wake);
  }
  return result;
}

int64_t ReceiveFromSocket(SocketHandle socket, void* buffer, size_t size) {
  return recv(Handle(socket), static_cast<char*>(buffer), Clamp(size), 0);
}

int64_t SendToSocket(SocketHandle socket, const void* buffer, size_t size) {
  return send(Handle(socket), static_cast<const char*>(buffer), Clamp(size), 0);
}

void ShutdownSocket(SocketHandle socket) {
  shutdown(Handle(socket), SD_BOTH);
  TheWakes().Shut(Handle(socket));
}

void CloseSocket(SocketHandle socket) {
  TheWakes().Closed(Handle(socket));
  closesocket(Handle(socket));
}

bool SocketEnds(SocketHandle socket, std::string* remoteAddress, int* remotePort,
                std::string* localAddress, int* localPort) {
  sockaddr_storage remote{};
  sockaddr_storage local{};
  int remoteLength = sizeof remote;
  int localLength = sizeof local;
  if (getpeername(Handle(socket), reinterpret_cast<sockaddr*>(&remote), &remoteLength) != 0 ||
      getsockname(Handle(socket), reinterpret_cast<sockaddr*>(&local), &localLength) != 0) {
    return false;
  }
  return EndOf(remote, remoteAddress, remotePort) && EndOf(local, localAddress, localPort);
}

void SetListeningOptions(SocketHandle socket) {
  const BOOL on = TRUE;
  setsockopt(Handle(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
             sizeof on);
}

std::string LastSocketError() {
  // A listen's usual failures in the words Linux gives them: the same line on
  // both systems, and one that reads even where the system has no text for
  // Winsock's numbers (Wine gives "Windows error 10048").
  const int number = WSAGetLastError();
  switch (number) {
    case WSAEADDRINUSE:
      return "Address already in use";
    case WSAEADDRNOTAVAIL:
      return "Cannot assign requested address";
    case WSAEACCES:
      return "Permission denied";
    default:
      return SystemMessage(static_cast<unsigned long>(number));
  }
}

}  // namespace tarnwick
