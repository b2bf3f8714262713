// ServingControl: starting and stopping the one disc server with the source the settings name.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "control/server_settings.h"
#include "server/disc_server.h"
#include "settings/setting_table.h"
#include "sources/image_source.h"

namespace tarnwick {

class MessageSink;
class SettingsStore;

// Starting and stopping the disc server: the source that "Image Type" names,
// opened with its path or drive setting, handed to the one DiscServer. Owns
// the server and the current source. Touches no widget, so that every front
// end drives serving the same way; all on the front end's own thread.

class ServingControl {
 public:
  // `emulatorImageFolder` holds "n64emu.gcm" for the rom disc and ends in the
  // separator; empty when it could not be had.
  ServingControl(SettingsStore& settings, MessageSink& log, std::string emulatorImageFolder);
  // The folders that were searched for "n64emu.gcm", in order, so that the
  // line of a missing image names them all.
  void LookForImageIn(std::vector<std::string> folders);
  // Stops and tears down the server before the source goes.
  ~ServingControl();
  ServingControl(const ServingControl&) = delete;
  ServingControl& operator=(const ServingControl&) = delete;

  // The start path of the run button: prints "\nStarting server...\n", then
  // StartServing, then "Server started\n\n" or "Error starting server...\n\n".
  // True when serving. A start that a stop request reached is undone and
  // told as stopped instead, never as started.
  bool PressStart();
  // Asks the start under way to give up as soon as it can: an archive being
  // unpacked is left at once. Safe from any thread (a watcher of the
  // program's stop signals, say), since a start runs on the front end's
  // own. The next start takes the request, so one made while none runs
  // stops that one.
  void RequestStartStop() { startStop.store(true); }
  // The stop path: "\nStopping server...\n", StopServing, then
  // "Server stopped\n\n" or "Error stopping server...\n\n". True when stopped.
  bool PressStop();

  // True when the server was set up and its worker started. A server still
  // set up from a run whose worker ended by itself is torn down first, so the
  // new source is the one served and no set-up is ever started twice.
  bool StartServing();
  // True when a running server was stopped; the source is closed, not deleted.
  bool StopServing();
  // Deletes the current source (the close steps), after tearing down a server
  // that still holds it (one whose worker ended by itself, say), so that
  // nothing is left holding a deleted source.
  void DeleteSource();

  // Hands the live settings (pacing, "Echo", "Debug Mode") to the server
  // after a front end has changed them in the store; a running worker takes
  // them at its next request or block.
  void ApplyLiveSettings() { serverSettings.PushLive(); }

  // Where this front end has the user choose a rom, for the line that a
  // start without one prints: "Choose a rom in the window" unless set.
  void SetRomChoiceAdvice(std::string advice) { romChoiceAdvice = std::move(advice); }

  // Who hears of each ignored sender that the log names, on the worker's
  // thread (ServerSettings::OnIgnoredSender); set while no worker runs.
  void OnIgnoredSender(std::function<void(uint32_t from)> told) {
    serverSettings.OnIgnoredSender(std::move(told));
  }
  // The advice the server gives, for a front end's tests to feed.
  ServerAdvice& Advice() { return serverSettings; }

  // Whether the last start failed at the bind, and how; false when it got
  // past it or failed before it.
  bool StartFailedAtBind(SocketCondition* condition) const {
    *condition = startBindCondition;
    return startBindFailed;
  }

  // The server's running flag: whether a press starts or stops.
  bool IsRunning() const { return server.IsRunning(); }
  DiscServer& Server() { return server; }
  const DiscServer& Server() const { return server; }
  ImageSource* CurrentSource() const { return source.get(); }

 private:
  // Stops and tears down a server that is still set up, whether or not its
  // worker runs.
  void ReleaseServer();
  // Whether the setting holds more than kLongestPathSetting characters.
  bool PathSettingTooLong(Setting setting);
  // One line when the opened source holds more than 32-bit offsets reach,
  // so that the user knows its end cannot be asked for; `path` is the
  // setting's value.
  void TellUnreachableEnd(ImageType type, const std::string& path);
  // The line after a source's open failure: the setting, its value, the
  // system's reason where there is one, and the settings file to change.
  void TellOpenFailure(ImageType type, Setting pathSetting, const char* value);
  // What the line of an emulator image that does not open tells to do; `named`
  // when "Emulator Image" gave its path.
  std::string ImageRemedy(bool named) const;

  SettingsStore& settings;
  MessageSink& log;
  // Empty when its folder could not be had.
  const std::string emulatorImagePath;
  // The folders that were looked in for it, for the line that tells it missing.
  std::vector<std::string> imageFolders;
  // The emulator image of the last start: "Emulator Image", else the above.
  std::string imagePathInUse;
  std::string romChoiceAdvice = "Choose a rom in the window";
  DiscServer server;
  ServerSettings serverSettings;
  std::unique_ptr<ImageSource> source;
  // Set by RequestStartStop, taken by PressStart; the rom disc's unpacking
  // looks at it.
  std::atomic<bool> startStop{false};
  bool startBindFailed = false;
  SocketCondition startBindCondition = SocketCondition::Other;
};

}  // namespace tarnwick
