// The server's set-up and live values built from the settings, and the lines that name the file.
#include "control/server_settings.h"

#include <utility>

#include "log/message_sink.h"
#include "log/printable_text.h"
#include "platform/local_addresses.h"
#include "settings/address_text.h"
#include "settings/setting_table.h"
#include "settings/settings_store.h"

namespace tarnwick {
namespace {

// An address setting in network order; one it cannot read gives all ones.
uint32_t NetworkAddress(SettingsStore& settings, Setting setting) {
  uint32_t address = 0;
  // All ones reads the same in either byte order, so the fallback needs no conversion.
  return settings.Address(setting, &address) ? ToNetworkOrder(address) : 0xFFFFFFFFu;
}

// This computer's addresses for a message, or a word that there are none.
std::string AddressList() {
  std::string list;
  for (const std::string& address : LocalIpv4Addresses()) {
    // The separator goes before each address but the first, so two addresses give "a, b" with no
    // trailing comma.
    list += (list.empty() ? "" : ", ") + address;
  }
  return list.empty() ? "(none found)" : list;
}

// Dotted text of an address in network order.
void DottedText(uint32_t networkOrder, char (&text)[kAddressTextSize]) {
  // The parameter is a reference to the array, so sizeof gives kAddressTextSize; a plain char
  // pointer would give the pointer's size here.
  FormatAddress(FromNetworkOrder(networkOrder), text, sizeof text);
}

}  // namespace

// Both a set-up, through ServerConfigFrom, and PushLive build their live values here, so a setting
// added here reaches the server either way.
LiveConfig LiveConfigFrom(SettingsStore& settings) {
  LiveConfig live;
  live.echo = settings.Int(Setting::Echo) != 0;
  live.debug = settings.Int(Setting::DebugMode) != 0;
  live.pace.delay = settings.Int(Setting::Delay);
  live.pace.frequency = settings.Int(Setting::Frequency);
  live.pace.even = settings.Int(Setting::EvenPacing) != 0;
  live.pace.automatic = settings.Int(Setting::AutoPace) != 0;
  live.pace.ceiling = settings.Int(Setting::AutoPaceCeiling, kUnsetAutoPaceCeiling);
  return live;
}

ServerConfig ServerConfigFrom(SettingsStore& settings) {
  ServerConfig config;
  config.local.address = NetworkAddress(settings, Setting::PcAddress);
  // The mask keeps the low 16 bits before the swap to network order: 65537 would become port 1.
  config.local.port =
      HostToNetworkPort(static_cast<uint16_t>(settings.Int(Setting::PcPort) & 0xFFFF));
  config.consoleAddress = NetworkAddress(settings, Setting::GcAddress);
  config.cacheMiB = settings.Int(Setting::Cache);
  config.live = LiveConfigFrom(settings);
  return config;
}

ServerSettings::ServerSettings(SettingsStore& settingsStore, MessageSink& messageSink,
                               DiscServer& discServer)
    : settings(settingsStore), log(messageSink), server(discServer) {
  server.AdviseWith(this);
}

ServerSettings::~ServerSettings() {
  // Withdraws the pointer given in the constructor, so the server is not left holding one to a
  // destroyed object.
  server.AdviseWith(nullptr);
}

void ServerSettings::TakeFile() {
  // The text is made before the lock is taken, so the lock covers no more than the move.
  std::string printable = PrintableText(settings.FilePath());
  const std::lock_guard<std::mutex> hold(fileLock);
  file = std::move(printable);
}

bool ServerSettings::Setup(ImageSource* source) {
  // Comes before the set-up so that advice on its failure names the current file.
  TakeFile();
  if (server.Setup(source, ServerConfigFrom(settings))) {
    return true;
  }
  SocketCondition condition = SocketCondition::Other;
  // A set-up can fail for other reasons than the bind; those return false too, but get no line
  // from here.
  if (server.BindFailure(&condition)) {
    TellBindFailure(condition);
  }
  return false;
}

void ServerSettings::PushLive() {
  TakeFile();
  server.UpdateLive(LiveConfigFrom(settings));
}

void ServerSettings::TellBindFailure(SocketCondition condition) {
  // Held to the end because the lines below read the file name. The mutex is not recursive:
  // TakeFile must have returned, as it has in Setup, before this runs.
  const std::lock_guard<std::mutex> hold(fileLock);
  const int port = settings.Int(Setting::PcPort);
  const std::string pcAddress = PrintableText(settings.Text(Setting::PcAddress));
  switch (condition) {
    case SocketCondition::AddressInUse:
      log.Fail(
          "Port %d on %s is in use by another program: close it, or set \"PC Port\" to a free "
          "port in %s\n",
          port, pcAddress.c_str(), file.c_str());
      break;
    case SocketCondition::AddressNotAvailable: {
      uint32_t parsed = 0;
      // Whether the setting parses picks the wording. Both formats take address, file and address
      // list in that order, so a change to one must keep the arguments matching the other.
      log.Fail(settings.Address(Setting::PcAddress, &parsed)
                   ? "This computer has no address %s (\"PC Address\"); set \"PC Address\" in "
                     "%s to one it has: %s\n"
                   : "\"PC Address\" is \"%s\", which is not an IPv4 address; set it in %s to "
                     "one this computer has: %s\n",
               pcAddress.c_str(), file.c_str(), AddressList().c_str());
      break;
    }
    // Prints no advice; Setup still returns false.
    case SocketCondition::ConnectionRefused:
      break;
    default:
      log.Fail("Binding to %s port %d failed; check \"PC Address\" and \"PC Port\" in %s\n",
               pcAddress.c_str(), port, file.c_str());
      break;
  }
}

void ServerSettings::TellIgnoredSender(uint32_t from, uint32_t console) {
  char sender[kAddressTextSize];
  char consoleText[kAddressTextSize];
  DottedText(from, sender);
  DottedText(console, consoleText);
  {
    // The block ends the lock before the callback runs, so a callback that leads to TakeFile does
    // not deadlock on it.
    const std::lock_guard<std::mutex> hold(fileLock);
    log.Fail(
        "Read request from %s ignored: \"GC Address\" is %s (set it to %s in %s if that is "
        "the console)\n",
        sender, consoleText, sender, file.c_str());
  }
  // Calling an empty std::function throws, so an unset listener is skipped.
  if (ignoredSenderTold) {
    ignoredSenderTold(from);
  }
}

// Unlike TellIgnoredSender, this only prints: there is no single sender to pass to the callback.
void ServerSettings::TellIgnoredSenders(int named, uint32_t console) {
  char consoleText[kAddressTextSize];
  DottedText(console, consoleText);
  const std::lock_guard<std::mutex> hold(fileLock);
  log.Fail(
      "Read requests from further senders ignored and not named (%d named in ten "
      "minutes): \"GC Address\" is %s (set it in %s to the console's address)\n",
      named, consoleText, file.c_str());
}

}  // namespace tarnwick
