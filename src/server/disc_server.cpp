#include "server/disc_server.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "log/message_sink.h"
#include "log/printable_text.h"
#include "platform/local_system.h"
#include "server/datagram_check.h"
#include "server/inbox.h"
#include "server/knock_log.h"
#include "server/reply_channel.h"
#include "server/request_handler.h"
#include "settings/address_text.h"
#include "settings/setting_table.h"
#include "settings/settings_store.h"

namespace tarnwick {
namespace {

// The cache is sized in MiB; the largest size whose byte count fits 32 bits.
constexpr int32_t kLargestCacheMiB = 2047;

// How long Stop waits for the worker to end.
constexpr int kStopWaitMilliseconds = 1000;

// An address setting in network order, read as the window reads it; text it
// cannot read gives the all-ones address.
uint32_t AddressSetting(const char* text) {
  uint32_t address = 0;
  if (!ParseAddress(text, &address)) {
    return 0xFFFFFFFFu;
  }
  // Network order is the bytes highest first, whatever the host's order.
  const uint8_t bytes[4] = {static_cast<uint8_t>(address >> 24),
                            static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 8),
                            static_cast<uint8_t>(address)};
  uint32_t networkOrder = 0;
  std::memcpy(&networkOrder, bytes, sizeof networkOrder);
  return networkOrder;
}

// This computer's addresses for a message, or a word that there are none.
std::string AddressList() {
  std::string list;
  for (const std::string& address : LocalIpv4Addresses()) {
    list += (list.empty() ? "" : ", ") + address;
  }
  return list.empty() ? "(none found)" : list;
}

// Dotted text of an address in network order.
void AddressText(uint32_t networkOrder, char (&text)[16]) {
  uint8_t bytes[4];
  std::memcpy(bytes, &networkOrder, sizeof bytes);
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
}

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
// being handled, and datagrams are taken into the inbox, other senders'
// dropped as they come.
class DiscServer::Worker : public ReplyChannel, public Inbox::Refusal {
 public:
  explicit Worker(DiscServer& owner) : server(owner) {}

  void Send(const uint8_t* data, int32_t length) override {
    server.udpSocket.SendTo(data, length, sender);
  }
  void SendBurst(const DatagramParts* datagrams, int32_t count) override {
    server.udpSocket.SendDatagrams(datagrams, count, sender);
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
  bool TakeWaiting() { return inbox.Fill(server.udpSocket, server.consoleAddress, *this) >= 0; }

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
    char from[16];
    char console[16];
    AddressText(datagram.sender.address, from);
    AddressText(server.consoleAddress, console);
    if (tell == KnockLog::Tell::Sender) {
      server.log.Fail(
          "Read request from %s ignored: \"GC Address\" is %s (set it to %s in %s if that is "
          "the console)\n",
          from, console, from, PrintableText(server.settings.FilePath()).c_str());
    } else {
      server.log.Fail(
          "Read requests from further senders ignored and not named (%d named in ten "
          "minutes): \"GC Address\" is %s (set it in %s to the console's address)\n",
          static_cast<int>(KnockLog::kSenders), console,
          PrintableText(server.settings.FilePath()).c_str());
    }
  }

  Inbox inbox;
  Ipv4Endpoint sender;

 private:
  DiscServer& server;
  KnockLog knocks;
  std::chrono::steady_clock::time_point lastLook;
};

DiscServer::DiscServer(SettingsStore& settingsStore, MessageSink& messageSink)
    : settings(settingsStore),
      log(messageSink),
      disc(settingsStore, messageSink, counters, stopRequested) {}

DiscServer::~DiscServer() {
  Stop();
  Teardown();
  disc.Release();
}

bool DiscServer::Setup(ImageSource* source) {
  if (initialised) {
    return true;
  }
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

  // The defaults always supply these; a store without them binds to any port
  // and gets the all-ones addresses, which bind and answer nothing.
  int32_t port = 0;
  char pcAddress[32] = "";
  char gcAddress[32] = "";
  settings.GetInt(SettingName(Setting::PcPort), &port);
  settings.GetString(SettingName(Setting::PcAddress), pcAddress, sizeof pcAddress);
  settings.GetString(SettingName(Setting::GcAddress), gcAddress, sizeof gcAddress);
  localAddress = Ipv4Endpoint{};
  localAddress.address = AddressSetting(pcAddress);
  localAddress.port = HostToNetworkPort(static_cast<uint16_t>(port & 0xFFFF));
  consoleAddress = AddressSetting(gcAddress);

  if (!udpSocket.Bind(localAddress)) {
    const int error = udpSocket.LastError();
    switch (UdpSocket::Classify(error)) {
      case SocketCondition::AddressInUse:
        log.Fail(
            "Error connecting to gamecube, please check that another loader is not currently "
            "running\n");
        log.Fail(
            "Port %d on %s is in use by another program: close it, or set \"PC Port\" to a free "
            "port in %s\n",
            static_cast<int>(port), PrintableText(pcAddress).c_str(),
            PrintableText(settings.FilePath()).c_str());
        break;
      case SocketCondition::AddressNotAvailable:
        log.Fail("Invalid address, address not avilable\n");
        uint32_t parsed;
        log.Fail(ParseAddress(pcAddress, &parsed)
                     ? "This computer has no address %s (\"PC Address\"); set \"PC Address\" in "
                       "%s to one it has: %s\n"
                     : "\"PC Address\" is \"%s\", which is not an IPv4 address; set it in %s to "
                       "one this computer has: %s\n",
                 PrintableText(pcAddress).c_str(), PrintableText(settings.FilePath()).c_str(),
                 AddressList().c_str());
        break;
      case SocketCondition::ConnectionRefused:
        log.Fail("Connection refused, please reset your Gamecube and try again\n");
        break;
      default:
        log.Fail("Error %d binding GC Server\n", error);
        log.Fail("Binding to %s port %d failed; check \"PC Address\" and \"PC Port\" in %s\n",
                 PrintableText(pcAddress).c_str(), static_cast<int>(port),
                 PrintableText(settings.FilePath()).c_str());
        break;
    }
    ReleaseNetworking();
    return false;
  }

  int32_t cacheMiB = 0;
  settings.GetInt(SettingName(Setting::Cache), &cacheMiB);
  // A hand-edited size that would not fit 32 bits is held to the largest that
  // does; a negative one means no cache.
  cacheMiB = std::clamp(cacheMiB, 0, kLargestCacheMiB);
  if (!disc.Allocate(cacheMiB * (1 << 20))) {
    log.Fail("Error allocating memory for cache\n");
    ReleaseNetworking();
    return false;
  }

  counters.Reset();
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
  RequestHandler handler(settings, log, disc, channel, counters);
  Session session;
  // The window at offset 0 before the first request, as the console's
  // first reads are there.
  if (disc.HoldsNothing()) {
    disc.FillCache(0);
  }
  // A stop is looked at between any two datagrams, whoever sends them, and
  // wakes the wait itself, so an idle worker sleeps until something happens.
  while (!stopRequested) {
    const ReceivedDatagram* datagram = channel.Next();
    if (datagram == nullptr) {
      const int ready = udpSocket.WaitReadable(stopSignal);
      if (ready < 0) {
        log.Fail("Socket error %d occured during select!\n", udpSocket.LastError());
        break;
      }
      if (ready > 0 && !channel.TakeWaiting()) {
        log.Fail("Socket error %d occured while receiving packet!\n", udpSocket.LastError());
        break;
      }
      continue;
    }
    const DatagramCheck check = CheckDatagram(datagram->sender, consoleAddress, session,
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
