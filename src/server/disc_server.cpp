// The disc server's set-up, start, stop and teardown, and its worker's loop over the socket.
#include "server/disc_server.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

#include "log/message_sink.h"
#include "server/datagram_check.h"
#include "server/inbox.h"
#include "server/knock_log.h"
#include "server/reply_channel.h"
#include "server/request_handler.h"

namespace tarnwick {
namespace {

// The cache is sized in MiB; the largest size whose byte count fits 32 bits.
constexpr int32_t kLargestCacheMiB = 2047;

// How long Stop waits for the worker to end.
constexpr int kStopWaitMilliseconds = 1000;

// While the worker pauses, datagrams are taken from the socket when they come,
// though not sooner than this after the last taking: a flood from other
// senders then costs at most a thousand wake-ups a second and still never
// fills the socket's buffer, where it would crowd out the console's next
// datagram.
constexpr auto kPauseDrainHold = std::chrono::milliseconds(1);

// While the worker sends a request without pauses, it looks for a newer one
// this long after it began, and as often again: a request that is over
// sooner (most are) never stops for it, so the work that a flood from other
// senders costs stays where it was, between the console's requests.
constexpr auto kLookAheadEvery = std::chrono::milliseconds(10);

}  // namespace

// The worker's link to its socket: replies go to the sender of the datagram
// being handled, from the address it came to, and datagrams are taken into the inbox, other
// senders' dropped as they come.
class DiscServer::Worker : public ReplyChannel, public Inbox::Refusal {
 public:
  explicit Worker(DiscServer& owner) : server(owner) {}

  void Send(const uint8_t* data, int32_t length) override {
    server.udpSocket.SendTo(data, length, sender, source);
  }
  void SendBurst(const DatagramParts* datagrams, int32_t count) override {
    server.udpSocket.SendDatagrams(datagrams, count, sender, source);
  }
  void PauseUntil(std::chrono::steady_clock::time_point deadline) override {
    for (;;) {
      TakeWaiting();
      if (server.stopRequested.load() || inbox.HoldsReadRequest() ||
          std::chrono::steady_clock::now() >= deadline) {
        return;
      }
      // 0: the deadline, a stop, or an interrupted wait, which the checks
      // above tell apart.
      const int ready = server.udpSocket.WaitReadableUntil(server.stopSignal, deadline);
      if (ready < 0) {
        // A failed wait leaves the stop check to the handler.
        server.stopSignal.WaitUntil(deadline);
        return;
      }
      if (ready > 0) {
        server.stopSignal.WaitUntil(
            std::min(deadline, std::chrono::steady_clock::now() + kPauseDrainHold));
      }
    }
  }
  bool StopRequested() const override { return server.stopRequested.load(); }
  bool NewerRequestWaiting() override {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastLook >= kLookAheadEvery) {
      lastLook = now;
      TakeWaiting();
    }
    return inbox.HoldsReadRequest();
  }
  // The datagram to handle next, taken out of the inbox; null when none
  // waits there.
  const ReceivedDatagram* Next() {
    lastLook = std::chrono::steady_clock::now();
    return inbox.Take();
  }

  // Takes what waits in the socket into the inbox; false when receiving
  // failed.
  bool TakeWaiting() {
    return inbox.Fill(server.udpSocket, server.consoleAddress.load(), *this) >= 0;
  }
  // The same, but when nothing waits it waits in the receive until a datagram
  // comes or a stop wakes it; false when the wait or the receive failed.
  bool AwaitDatagrams() {
    return inbox.Fill(server.udpSocket, server.consoleAddress.load(), *this, &server.stopSignal) >=
           0;
  }

  // Counts another sender's datagram; a read request, as it would be from the
  // console, says that "GC Address" may name the wrong machine.
  void Refuse(const ReceivedDatagram& datagram) override {
    server.counters.CountIgnored();
    if (CheckDatagram(datagram.sender, datagram.sender.address, Session{}, datagram.length,
                      datagram.buffer) != DatagramCheck::ReadRequest) {
      return;
    }
    const auto now =
        server.logClock != nullptr ? server.logClock() : std::chrono::steady_clock::now();
    const KnockLog::Tell tell = knocks.Check(datagram.sender.address, now);
    if (tell == KnockLog::Tell::Nothing) {
      return;
    }
    if (server.adviser == nullptr) {
      return;
    }
    if (tell == KnockLog::Tell::Sender) {
      server.adviser->TellIgnoredSender(datagram.sender.address, server.consoleAddress.load());
    } else {
      server.adviser->TellIgnoredSenders(static_cast<int>(KnockLog::kSenders),
                                         server.consoleAddress.load());
    }
  }

  Inbox inbox;
  Ipv4Endpoint sender;
  uint32_t source = 0;  // 0: the system's choice, on a socket bound to one address

 private:
  DiscServer& server;
  KnockLog knocks;
  std::chrono::steady_clock::time_point lastLook;
};

DiscServer::DiscServer(MessageSink& messageSink)
    : log(messageSink), disc(counters, stopRequested) {}

DiscServer::~DiscServer() {
  Stop();
  Teardown();
  disc.Release();
}

bool DiscServer::Setup(ImageSource* source, const ServerConfig& config) {
  if (initialised) {
    return true;
  }
  bindFailed = false;
  if (source == nullptr) {
    return false;
  }
  int startupError = 0;
  if (!StartNetworking(&startupError)) {
    log.Fail("Error %d starting winsock\n", startupError);
    return false;
  }
  if (!udpSocket.Open()) {
    log.Fail("Error %d creating GC Server socket\n", udpSocket.LastError());
    EndNetworking();
    return false;
  }
  // The worker's stop signal belongs to its socket: without it the socket
  // cannot be served.
  if (!stopSignal.Create()) {
    log.Fail("Error %d creating GC Server socket\n", stopSignal.LastError());
    udpSocket.Close();
    EndNetworking();
    return false;
  }
  if (!workerDone.Create()) {
    log.Fail("Error %d creating GC Server socket\n", workerDone.LastError());
    ReleaseNetworking();
    return false;
  }

  localAddress = config.local;
  consoleAddress = config.consoleAddress;

  if (!udpSocket.Bind(localAddress)) {
    const int error = udpSocket.LastError();
    bindFailed = true;
    bindCondition = UdpSocket::Classify(error);
    // The owner, which knows the settings, tells what to change.
    switch (bindCondition) {
      case SocketCondition::AddressInUse:
        log.Fail(
            "Error connecting to gamecube, please check that another loader is not currently "
            "running\n");
        break;
      case SocketCondition::AddressNotAvailable:
        log.Fail("Invalid address, address not avilable\n");
        break;
      case SocketCondition::ConnectionRefused:
        log.Fail("Connection refused, please reset your Gamecube and try again\n");
        break;
      default:
        log.Fail("Error %d binding GC Server\n", error);
        break;
    }
    ReleaseNetworking();
    return false;
  }

  // A hand-edited size that would not fit 32 bits is held to the largest that
  // does; a negative one means no cache.
  const int32_t cacheMiB = std::clamp(config.cacheMiB, 0, kLargestCacheMiB);
  if (!disc.Allocate(cacheMiB * (1 << 20))) {
    log.Fail("Error allocating memory for cache\n");
    ReleaseNetworking();
    return false;
  }

  counters.Reset();
  live.Publish(config.live);
  // The worker makes the first fill, where a stop can cut it short.
  disc.SetSource(source);
  running = false;
  initialised = true;
  stopRequested = false;
  return true;
}

bool DiscServer::Start() {
  if (!initialised || running) {
    return false;
  }
  worker.Join();  // a worker that ended by itself
  // A stop shuts the socket for receiving to wake the worker's receive; the
  // socket is made anew on the same endpoint for this worker to wait in.
  if (!udpSocket.Reopen()) {
    log.Fail("Error %d creating GC Server socket\n", udpSocket.LastError());
    return false;
  }
  stopRequested = false;
  stopSignal.Reset();
  workerDone.Reset();
  // Set before the thread begins so that the server never reads as idle in
  // between and never gets a second worker.
  running = true;
  if (!worker.Start(WorkerMain, this)) {
    running = false;
    return false;
  }
  return true;
}

bool DiscServer::Stop() {
  stopRequested = true;
  stopSignal.Signal();
  if (!running) {
    return true;
  }
  // The idle worker waits in a receive, which the signal does not end.
  udpSocket.ShutdownReceive();
  if (workerDone.WaitFor(kStopWaitMilliseconds) != 1) {
    log.Fail("Timeout waiting for server to stop!\n");
  }
  return true;
}

bool DiscServer::Teardown() {
  if (!initialised) {
    return true;
  }
  if (running) {
    Stop();
  }
  // The worker may still be finishing a request after a stop that timed out:
  // its socket, cache and source stay valid until it has ended.
  worker.Join();
  disc.Release();
  ReleaseNetworking();
  initialised = false;
  return true;
}

void DiscServer::ReleaseNetworking() {
  udpSocket.Close();
  stopSignal.Close();
  workerDone.Close();
  EndNetworking();
}

void DiscServer::WorkerMain(void* server) {
  if (server == nullptr) {
    return;
  }
  static_cast<DiscServer*>(server)->Serve();
}

void DiscServer::Serve() {
  running = true;
  Worker channel(*this);
  RequestHandler handler(live, log, disc, channel, counters);
  Session session;
  // The window at offset 0 before the first request, as the console's
  // first reads are there.
  if (disc.HoldsNothing()) {
    disc.FillCache(0);
  }
  // A stop is looked at between any two datagrams, whoever sends them, and
  // wakes the wait itself, so an idle worker sleeps until something happens.
  // The wait is the receive: a datagram that is already there costs no wait.
  while (!stopRequested) {
    const ReceivedDatagram* datagram = channel.Next();
    if (datagram == nullptr) {
      if (!channel.AwaitDatagrams()) {
        if (udpSocket.LastFailureWasWait()) {
          log.Fail("Socket error %d occured during select!\n", udpSocket.LastError());
        } else {
          log.Fail("Socket error %d occured while receiving packet!\n", udpSocket.LastError());
        }
        break;
      }
      continue;
    }
    const DatagramCheck check = CheckDatagram(datagram->sender, consoleAddress.load(), session,
                                              datagram->length, datagram->buffer);
    if (check == DatagramCheck::Oversized) {
      // Its tail is lost, so it cannot be answered; the console is served on.
      counters.CountIgnored();
      log.Fail("Socket error %d occured while receiving packet!\n",
               UdpSocket::MessageTooLongError());
      continue;
    }
    if (check == DatagramCheck::Closed) {
      log.Printf("Connection closed by client\n");
      break;
    }
    if (check == DatagramCheck::ReadRequest) {
      session = Session{true, datagram->sender.port};
    }
    channel.sender = datagram->sender;
    channel.source = datagram->destination;
    const int32_t length = datagram->length;
    std::memcpy(handler.Buffer(), datagram->buffer, static_cast<size_t>(length));
    handler.HandleDatagram(check, length);
  }
  running = false;
  workerDone.Signal();
  if (workerEnd != nullptr) {
    workerEnd->Signal();
  }
}

}  // namespace tarnwick
