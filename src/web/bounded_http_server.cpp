// The bounded connection loop under the page's httplib server, and the queue that feeds it.
#include "web/bounded_http_server.h"

#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "platform/thread.h"
#include "web/web_checks.h"

namespace tarnwick::web {

namespace {

using Clock = std::chrono::steady_clock;

// Set while a connection is to be turned away rather than served.
thread_local bool turningAway = false;
// Set by an answer that ends its connection.
thread_local bool closeAfter = false;

// Runs `job` as a connection turned away: answered 503 and closed.
void TurnAway(const std::function<void()>& job) {
  turningAway = true;
  job();
  turningAway = false;
}

// The connections to serve: a few threads, and a bounded count of
// connections waiting or served; past it the accepting thread turns the
// connection away itself, which costs it one short write.
class ConnectionQueue : public httplib::TaskQueue {
 public:
  ConnectionQueue(int threads, int most) : bound(static_cast<size_t>(most)) {
    workers = std::vector<Thread>(static_cast<size_t>(threads));
    for (Thread& worker : workers) {
      worker.Start(&ConnectionQueue::Work, this);
    }
  }
  ~ConnectionQueue() override = default;

  void enqueue(std::function<void()> job) override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (!stopping && waiting.size() + running < bound) {
        waiting.push_back(std::move(job));
        wake.notify_one();
        return;
      }
    }
    TurnAway(job);
  }

  void shutdown() override {
    std::deque<std::function<void()>> left;
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
      left.swap(waiting);
    }
    wake.notify_all();
    for (const auto& job : left) {
      TurnAway(job);
    }
    for (Thread& worker : workers) {
      worker.Join();
    }
  }

 private:
  static void Work(void* argument) { static_cast<ConnectionQueue*>(argument)->Serve(); }

  void Serve() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      wake.wait(lock, [this] { return stopping || !waiting.empty(); });
      if (waiting.empty()) {
        return;
      }
      std::function<void()> job = std::move(waiting.front());
      waiting.pop_front();
      ++running;
      lock.unlock();
      job();
      lock.lock();
      --running;
    }
  }

  const size_t bound;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> waiting;
  size_t running = 0;
  bool stopping = false;
  std::vector<Thread> workers;
};

// One connection's bytes for httplib: buffered reads bounded by the
// request's deadline and byte budget, writes bounded by their own timeout.
class ConnectionStream : public httplib::Stream {
 public:
  ConnectionStream(SocketHandle socket, const ConnectionLimits& given)
      : handle(socket), limits(given) {
    SocketEnds(handle, &remoteAddress, &remotePort, &localAddress, &localPort);
  }

  // A new request may take until `deadline` and read its budget of bytes.
  void BeginRequest(Clock::time_point until) {
    deadline = until;
    budget = limits.headBytes + limits.bodyBytes + 64;
  }
  bool Buffered() const { return start < filled; }

  bool is_readable() const override { return Buffered() || WaitFor(false, Remaining()) == 1; }
  bool is_writable() const override { return WaitFor(true, limits.writeMs) == 1; }

  ssize_t read(char* ptr, size_t size) override {
    if (budget == 0) {
      return -1;
    }
    if (!Buffered()) {
      if (WaitFor(false, Remaining()) != 1) {
        return -1;
      }
      const int64_t got = ReceiveFromSocket(handle, buffer, sizeof buffer);
      if (got <= 0) {
        return got < 0 ? -1 : 0;
      }
      start = 0;
      filled = static_cast<size_t>(got);
    }
    size_t count = filled - start;
    count = count < size ? count : size;
    count = count < budget ? count : budget;
    std::memcpy(ptr, buffer + start, count);
    start += count;
    budget -= count;
    return static_cast<ssize_t>(count);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) {
      return -1;
    }
    return static_cast<ssize_t>(SendToSocket(handle, ptr, size));
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = remoteAddress;
    port = remotePort;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = localAddress;
    port = localPort;
  }
  socket_t socket() const override { return static_cast<socket_t>(handle); }

 private:
  int Remaining() const {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
  }
  int WaitFor(bool forWriting, int milliseconds) const {
    return milliseconds > 0 ? WaitSocket(handle, forWriting, milliseconds) : 0;
  }

  const SocketHandle handle;
  const ConnectionLimits& limits;
  std::string remoteAddress;
  std::string localAddress;
  int remotePort = 0;
  int localPort = 0;
  Clock::time_point deadline = Clock::now();
  size_t budget = 0;
  char buffer[4096];
  size_t start = 0;
  size_t filled = 0;
};

// The whole answer to a connection turned away, written at once: a fresh
// socket's send buffer takes it without a wait.
void SendBusy(SocketHandle socket) {
  const std::string body = "Too many connections to the page; try again in a moment\n";
  std::string answer = "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\n";
  for (const auto& [name, value] : SecurityHeaders()) {
    answer += name + ": " + value + "\r\n";
  }
  answer +=
      "Retry-After: 1\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\n\r\n" + body;
  if (WaitSocket(socket, true, 0) == 1) {
    SendToSocket(socket, answer.data(), answer.size());
  }
}

}  // namespace

BoundedHttpServer::BoundedHttpServer(const ConnectionLimits& given) : limits(given) {
  // The library takes the queue and deletes it when its listening ends.
  new_task_queue = [this] { return new ConnectionQueue(limits.threads, limits.connections); };
  // The library's default also shares the port (SO_REUSEPORT).
  set_socket_options(
      [](socket_t socket) { SetListeningOptions(static_cast<SocketHandle>(socket)); });
  set_payload_max_length(limits.bodyBytes);
  set_keep_alive_max_count(static_cast<size_t>(limits.requestsPerConnection));
  set_keep_alive_timeout((limits.keepAliveMs + 999) / 1000);
  set_read_timeout(std::chrono::milliseconds(limits.requestMs));
  set_write_timeout(std::chrono::milliseconds(limits.writeMs));
}

void BoundedHttpServer::EndConnections() {
  std::lock_guard<std::mutex> lock(mutex);
  ending = true;
  for (const SocketHandle socket : open) {
    ShutdownSocket(socket);
  }
  ended.notify_all();
}

bool BoundedHttpServer::Ending() {
  std::lock_guard<std::mutex> lock(mutex);
  return ending;
}

void BoundedHttpServer::Pause(int milliseconds) {
  std::unique_lock<std::mutex> lock(mutex);
  ended.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return ending; });
}

void BoundedHttpServer::CloseAfterAnswer() {
  closeAfter = true;
}

bool BoundedHttpServer::Register(SocketHandle socket) {
  std::lock_guard<std::mutex> lock(mutex);
  if (ending) {
    return false;
  }
  open.insert(socket);
  return true;
}

void BoundedHttpServer::Unregister(SocketHandle socket) {
  std::lock_guard<std::mutex> lock(mutex);
  open.erase(socket);
}

bool BoundedHttpServer::process_and_close_socket(socket_t sock) {
  const SocketHandle socket = static_cast<SocketHandle>(sock);
  if (turningAway || !Register(socket)) {
    SendBusy(socket);
    ShutdownSocket(socket);
    CloseSocket(socket);
    return false;
  }
  ConnectionStream stream(socket, limits);
  bool served = false;
  // The first request may take the request's time from the accept on; the
  // ones after it as long again from their first byte.
  stream.BeginRequest(Clock::now() + std::chrono::milliseconds(limits.requestMs));
  for (int count = 0; count < limits.requestsPerConnection; ++count) {
    if (count > 0) {
      if (!stream.Buffered() && WaitSocket(socket, false, limits.keepAliveMs) != 1) {
        break;
      }
      stream.BeginRequest(Clock::now() + std::chrono::milliseconds(limits.requestMs));
    }
    if (Ending()) {
      break;
    }
    closeAfter = false;
    bool closed = false;
    const bool last = count + 1 == limits.requestsPerConnection;
    served = process_request(stream, last, closed, nullptr);
    if (!served || closed || closeAfter || Ending()) {
      break;
    }
  }
  closeAfter = false;
  Unregister(socket);
  ShutdownSocket(socket);
  CloseSocket(socket);
  return served;
}

}  // namespace tarnwick::web
