// DiscServer: the PC end of the disc read protocol, with its socket, cache and worker thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/event.h"
#include "platform/thread.h"
#include "platform/udp_socket.h"
#include "server/read_cache.h"
#include "server/server_config.h"
#include "server/server_statistics.h"

namespace tarnwick {

class ImageSource;
class MessageSink;

// The PC end of the disc read protocol: one UDP socket, an optional read
// cache, and one worker thread per run that answers the console's read and
// resend requests from the source being served.
//
// Setup, Start, Stop, Teardown and destruction are called on the window's
// thread. The worker never waits for the window's thread, and nothing the
// worker uses (socket, cache, source) is released before it has ended.
class DiscServer {
 public:
  explicit DiscServer(MessageSink& log);
  ~DiscServer();
  DiscServer(const DiscServer&) = delete;
  DiscServer& operator=(const DiscServer&) = delete;

  // Binds the socket to `config.local` and allocates `config.cacheMiB` MiB for
  // `source`, to serve the console at `config.consoleAddress` with
  // `config.live`; nothing is read yet. True at once, `source` not taken, when
  // already set up; false, with nothing held, on failure, after the failure's
  // first line (BindFailure says how a bind failed). The caller keeps `source`
  // open and alive while the server is set up.
  bool Setup(ImageSource* source, const ServerConfig& config);
  // How the last Setup's bind failed; false when it did not fail there.
  bool BindFailure(SocketCondition* condition) const {
    *condition = bindCondition;
    return bindFailed;
  }
  // New live settings, from any thread: the worker takes them at its next
  // look (the pacing at the next block) and never waits for them.
  void UpdateLive(const LiveConfig& config) { live.Publish(config); }
  // The live settings published last, which the worker serves with from its
  // next look.
  LiveConfig LiveSettings() { return live.Latest(); }
  // Answers the console at `address` (network order) from now on, serving or
  // not; from any thread. The worker filters by it from its next datagram,
  // so a console found at another address is served without a restart. A
  // later Setup takes the config's address again.
  void AnswerConsole(uint32_t address) { consoleAddress.store(address); }
  uint32_t ConsoleAddress() const { return consoleAddress.load(); }
  // Who tells what to change when other senders' read requests are ignored;
  // not owned, none to tell nothing. Set while no worker runs.
  void AdviseWith(ServerAdvice* advice) { adviser = advice; }
  // Starts the worker, which first fills the cache at offset 0 when it holds
  // nothing (after Setup, or after a fill that a stop cut short). False when
  // not set up, when a worker still runs, or when the thread cannot be
  // created.
  bool Start();
  // Asks the worker to end and waits for it about one second at most.
  bool Stop();
  // Stops a running worker, waits until it has ended, frees the cache and
  // closes the socket.
  bool Teardown();

  // Whether a worker is serving; true from Start until the worker ends.
  bool IsRunning() const { return running.load(); }
  bool IsInitialised() const { return initialised; }
  // The bound local port in host order (0 when not set up).
  uint16_t BoundPort() const { return udpSocket.LocalPort(); }
  // What the server has done since it was last set up; from any thread.
  ServerStatistics Statistics() const { return counters.Snapshot(); }
  // `wake` is signalled whenever a worker ends, after `running` is cleared, so
  // that a front end waiting on it learns of the end at once. Not owned; none
  // to stop signalling. Set while no worker runs.
  void NotifyWorkerEnd(Event* wake) { workerEnd = wake; }
  // How the socket sends the datagrams of a burst: where it starts (while no
  // worker runs; the system may still step it down), and what it uses now
  // (from any thread).
  void StartSendsWith(SendMethod method) { udpSocket.StartSendsWith(method); }
  SendMethod SendMethodInUse() const { return udpSocket.SendMethodInUse(); }
  // The system calls the socket goes through (Linux), which outlive the
  // server: a test's, to count how often the worker waits. Set before Setup.
  void UseSocketCalls(const SendCalls& calls) { udpSocket.UseCalls(calls); }
  // The clock that the worker's limits on log lines count by: the steady
  // clock, unless a test moves time on with its own. Set while no worker runs.
  using ClockNow = std::chrono::steady_clock::time_point (*)();
  void SetLogClock(ClockNow now) { logClock = now; }

 private:
  class Worker;
  static void WorkerMain(void* server);
  void Serve();
  // Closes the socket and the two signals and ends networking.
  void ReleaseNetworking();

  MessageSink& log;
  LiveConfigSlot live;
  ServerAdvice* adviser = nullptr;
  bool bindFailed = false;
  SocketCondition bindCondition = SocketCondition::Other;

  UdpSocket udpSocket;
  Ipv4Endpoint localAddress;
  bool initialised = false;
  std::atomic<bool> stopRequested{false};
  std::atomic<bool> running{false};
  // Set by a stop: wakes the worker out of its wait on the socket and cuts
  // its pauses short.
  Event stopSignal;
  // Set by the worker as it ends; Stop waits on it.
  Event workerDone;
  ServerCounters counters;
  ReadCache disc;
  // Network order; the worker reads it at every datagram.
  std::atomic<uint32_t> consoleAddress{0};

  Thread worker;
  Event* workerEnd = nullptr;
  ClockNow logClock = nullptr;
};

}  // namespace tarnwick
