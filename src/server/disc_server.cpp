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

// Tells of read requests from senders other than the console: each sender
// once, and a few lines a minute in all, so that a flood costs nothing but
// the check. A fixed table: nothing is allocated per datagram.
class KnockLog {
 public:
  // Whether a line for `sender` is to be printed now.
  bool ShouldTell(uint32_t sender) {
    for (size_t i = 0; i < used; ++i) {
      if (told[i] == sender) {
        return false;
      }
    }
    if (used == told.size()) {
      return false;
    }
    const auto now = std::chrono::steady_clock::now();
    if (linesInWindow == 0 || now - windowStart >= std::chrono::minutes(1)) {
      windowStart = now;
      linesInWindow = 0;
    }
    if (linesInWindow >= kLinesPerMinute) {
      return false;
    }
    ++linesInWindow;
    told[used++] = sender;
    return true;
  }

 private:
  static constexpr int kLinesPerMinute = 4;
  std::array<uint32_t, 16> told{};
  size_t used = 0;
  int linesInWindow = 0;
  std::chrono::steady_clock::time_point windowStart;
};

}  // namespace

// The worker's link to its socket: replies go to the sender of the datagram
// being handled.
class DiscServer::Worker : public ReplyChannel {
 public:
  explicit Worker(DiscServer& owner) : server(owner) {}

  void Send(const uint8_t* data, int32_t length) override {
    server.udpSocket.SendTo(data, length, sender);
  }
  void SendBurst(const DatagramParts* datagrams, int32_t count) override {
    server.udpSocket.SendDatagrams(datagrams, count, sender);
  }
  void PauseUntil(std::chrono::steady_clock::time_point deadline) override {
    // Ends at once when stopped; a failed wait leaves the stop check to the
    // handler.
    server.stopSignal.WaitUntil(deadline);
  }
  bool StopRequested() const override { return server.stopRequested.load(); }

  Ipv4Endpoint sender;

 private:
  DiscServer& server;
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
  KnockLog knocks;
  // The window at offset 0 before the first request, as the console's
  // first reads are there.
  if (disc.HoldsNothing()) {
    disc.FillCache(0);
  }
  // A stop is looked at between any two datagrams, whoever sends them, and
  // wakes the wait itself, so an idle worker sleeps until something happens.
  while (!stopRequested) {
    const int ready = udpSocket.WaitReadable(stopSignal);
    if (ready < 0) {
      log.Fail("Socket error %d occured during select!\n", udpSocket.LastError());
      break;
    }
    if (ready == 0) {
      continue;
    }
    Ipv4Endpoint sender;
    const int length = udpSocket.Receive(handler.Buffer(), kDatagramSize, &sender);
    if (length < 0) {
      log.Fail("Socket error %d occured while receiving packet!\n", udpSocket.LastError());
      break;
    }
    const DatagramCheck check =
        CheckDatagram(sender.address, consoleAddress, length, handler.Buffer());
    if (check == DatagramCheck::Foreign) {
      counters.CountIgnored();
      // A read request, as it would be from the console, says that "GC
      // Address" may name the wrong machine.
      if (CheckDatagram(sender.address, sender.address, length, handler.Buffer()) ==
              DatagramCheck::ReadRequest &&
          knocks.ShouldTell(sender.address)) {
        char from[16];
        char console[16];
        AddressText(sender.address, from);
        AddressText(consoleAddress, console);
        log.Fail(
            "Read request from %s ignored: \"GC Address\" is %s (set it to %s in %s if that is "
            "the console)\n",
            from, console, from, PrintableText(settings.FilePath()).c_str());
      }
      continue;
    }
    if (check == DatagramCheck::Oversized) {
      log.Fail("Socket error %d occured while receiving packet!\n", udpSocket.LastError());
      break;
    }
    if (check == DatagramCheck::Closed) {
      log.Printf("Connection closed by client\n");
      break;
    }
    channel.sender = sender;
    handler.HandleDatagram(check, length);
  }
  running = false;
  workerDone.Signal();
  if (workerEnd != nullptr) {
    workerEnd->Signal();
  }
}

}  // namespace tarnwick
