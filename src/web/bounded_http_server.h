// An httplib server whose connections are bounded in number, time and size, and all ended by a
// stop.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <set>

#include "platform/connection_socket.h"

namespace tarnwick::web {

struct ConnectionLimits {
  int threads = 4;         // connections served at once
  int connections = 16;    // served and waiting; more are answered 503 at once
  int requestMs = 5000;    // a whole request, line to body, from its first wait
  int writeMs = 5000;      // each write of an answer
  int keepAliveMs = 2000;  // an idle connection's wait for its next request
  int requestsPerConnection = 20;
  size_t headBytes = 16384;  // request line and headers
  size_t bodyBytes = 16384;
};

// httplib's Server with a connection loop of its own: the library's waits
// run out only with their timeouts, this one's also end at once when
// EndConnections shuts the open sockets, and its idle wait sleeps until a
// byte comes instead of waking every few milliseconds.
class BoundedHttpServer : public httplib::Server {
 public:
  explicit BoundedHttpServer(const ConnectionLimits& limits);

  // From now on every connection ends: the open ones are shut down (their
  // waits return), new ones are closed at once.
  void EndConnections();
  bool Ending();
  // Waits up to `milliseconds`, less when the connections end meanwhile.
  void Pause(int milliseconds);
  // The connection of the answer being made in this thread ends after it.
  static void CloseAfterAnswer();

  const ConnectionLimits limits;

 private:
  bool process_and_close_socket(socket_t sock) override;
  bool Register(SocketHandle socket);
  void Unregister(SocketHandle socket);

  std::mutex mutex;
  std::condition_variable ended;
  std::set<SocketHandle> open;
  bool ending = false;
};

}  // namespace tarnwick::web
