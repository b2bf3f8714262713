// The disc server configured from the settings, and its lines that say what to change in them.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "server/disc_server.h"
#include "server/server_config.h"

namespace tarnwick {

class ImageSource;
class MessageSink;
class SettingsStore;

// What the settings give the server: an address it cannot read is the
// all-ones address, which binds and answers nothing; an absent number is 0;
// an unset "Auto Pace Ceiling" is kUnsetAutoPaceCeiling.
ServerConfig ServerConfigFrom(SettingsStore& settings);
LiveConfig LiveConfigFrom(SettingsStore& settings);

// Hands the settings to one DiscServer: a set-up from the store's values, a
// failure's advice naming the settings file, and the live settings again
// whenever a front end has changed them. On the front end's thread, except
// the advice on ignored senders, which the worker gives.
class ServerSettings final : public ServerAdvice {
 public:
  // Advises `server` until destroyed; both outlive any worker of it.
  ServerSettings(SettingsStore& settings, MessageSink& log, DiscServer& server);
  ~ServerSettings();
  ServerSettings(const ServerSettings&) = delete;
  ServerSettings& operator=(const ServerSettings&) = delete;

  // DiscServer::Setup with the store's values; a failed bind is followed by
  // the line that says what to change, and where.
  bool Setup(ImageSource* source);
  // The store's live settings to the server, serving or not, and the
  // settings file that the advice names.
  void PushLive();

  // Who else hears of a sender that TellIgnoredSender names (a window that
  // offers to answer it), after its line, on the worker's thread: it must
  // not wait there. Set while no worker runs; empty to tell no one.
  void OnIgnoredSender(std::function<void(uint32_t from)> told) {
    ignoredSenderTold = std::move(told);
  }

  void TellIgnoredSender(uint32_t from, uint32_t console) override;
  void TellIgnoredSenders(int named, uint32_t console) override;

 private:
  void TellBindFailure(SocketCondition condition);
  // Takes the settings file's name for the advice.
  void TakeFile();

  SettingsStore& settings;
  MessageSink& log;
  DiscServer& server;
  // The settings file as the lines print it, taken at each set-up and push;
  // the worker holds the lock only while it prints a rare line of advice.
  std::mutex fileLock;
  std::string file;
  std::function<void(uint32_t)> ignoredSenderTold;
};

}  // namespace tarnwick
