// ServingSession: a session's folders, its settings file, and the serving it starts and stops.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "control/serving_control.h"
#include "platform/local_system.h"
#include "settings/settings_store.h"

namespace tarnwick {

class MessageSink;

// Where a session finds its files. Each folder ends in the separator; an
// empty one could not be had.
struct SessionFolders {
  std::string settings;       // "settings.ini"
  std::string emulatorImage;  // "n64emu.gcm", for the rom disc
  std::string payloads;       // "loader.dol" and "psul.exe", written and launched there
  // Every folder that was looked in for "n64emu.gcm", in order.
  std::vector<std::string> emulatorImageSearch = {};
  // The system-wide "settings.ini"'s folder, read before the one in
  // `settings`; empty when none (a portable program has none).
  std::string systemSettings = {};
};

// The folders of a program in `programFolder` (ending in the separator).
// All three are that folder when it holds "settings.ini" or a file can be
// made in it: the program runs portable; but a "settings.ini" there that may
// not be written gives way to the user's own when that exists (the settings
// were kept there in its stead: ServingSession::SaveSettings). Otherwise the user's `places`: the
// settings and the payloads in theirs, and "n64emu.gcm" from the first of the
// program folder and the data places that holds it (the first data place,
// where the user would put it, when none does). The folders looked in are
// listed in `emulatorImageSearch`.
SessionFolders ChooseFolders(const std::string& programFolder, const UserPlaces& places);

// ChooseFolders for the program's own folder and this system's places,
// found once; empty when the program's folder cannot be had.
SessionFolders ProgramFolders();

// What a read or a write of the settings file came to.
struct SettingsFileOutcome {
  // False when no file could be named: nothing was read or written.
  bool attempted = false;
  // Read or written whole.
  bool done = false;
  // Why not, when attempted and not done.
  SettingsFileResult file;
  // A save whose file may not be written (a read-only "settings.ini" in the
  // program's folder) that went to the user's settings folder instead: that
  // folder, and the file that was not written. Empty otherwise.
  std::string keptIn;
  std::string notWritten;
};

// The line that says where a started server listens and whom it answers:
// "Serving on 192.168.1.100:5173, answering the console at 192.168.1.32\n",
// the addresses as the settings hold them and the port as bound.
std::string ServingLine(SettingsStore& settings, uint16_t port);

// One serving session as every front end runs it: the defaults and the
// settings file, the run button's start (with the loader) and stop, and the
// close steps. Holds the ServingControl; prints nothing of its own, so that
// each front end tells the outcomes its own way.
class ServingSession {
 public:
  ServingSession(SettingsStore& settings, MessageSink& log, SessionFolders folders);
  ServingSession(const ServingSession&) = delete;
  ServingSession& operator=(const ServingSession&) = delete;

  // The defaults into the store, before the settings file.
  void AddDefaults();
  // Names another settings file than the settings folder's: it is read and
  // saved instead.
  void UseSettingsFile(std::string path);
  // The file that LoadSettings reads; empty when none can be named.
  const std::string& SettingsFile() const { return settingsFile; }
  // Reads the settings file over the store. A missing file is not done, with
  // SettingsFileStatus::Missing: the front end decides whether that is a
  // first run. The system-wide file, when there, is read first, so that the
  // user's file and then the command line win over it, as over the defaults;
  // a save writes the user's file only. A system-wide file that is there
  // but cannot be read fails the load with its reason.
  SettingsFileOutcome LoadSettings();
  // The system-wide file that LoadSettings read; empty when none was.
  const std::string& SystemSettingsFile() const { return systemFileRead; }

  // The run button's start: "\nStarting server...\n" and the rest, then
  // the ServingLine, then `started` (the front end's own steps), then the
  // loader into the payloads folder when `deploy`. None of them runs when
  // serving did not start.
  bool Start(bool deploy, const std::function<void()>& started = {});
  // The run button's stop, with its lines.
  bool Stop();
  // Saves the settings now, to the file that the close saves to, while
  // serving or not: every save of the session goes through here. What was
  // edited in the file since it was read stays, but for the settings that
  // the program changed (SettingsStore::Save). Not attempted when no file
  // can be named. A folder's file that may not be written is left as it is:
  // the settings are saved to the fallback folder's file instead (keptIn),
  // and every later save goes there, merging with it.
  SettingsFileOutcome SaveSettings();
  // Where the settings go when the folder's file may not be written; the
  // user's settings folder unless set. Empty: nowhere, the save fails.
  void SetSettingsFallback(std::string folder) { fallbackFolder = std::move(folder); }
  // The close steps: a running server stopped without the stop lines, the
  // source deleted, then the settings saved when `save` (SaveSettings). The
  // outcome is not attempted when nothing was to be saved or no file can be
  // named.
  SettingsFileOutcome Close(bool save);

  bool IsRunning() const { return control.IsRunning(); }
  ServingControl& Control() { return control; }
  const ServingControl& Control() const { return control; }
  const SessionFolders& Folders() const { return folders; }

 private:
  // Where the user may have put "loader.dol" and "psul.exe": the settings
  // folder, then the program's own.
  std::vector<std::string> SuppliedPayloadFolders() const;

  SettingsStore& settings;
  MessageSink& log;
  const SessionFolders folders;
  std::string settingsFile;
  std::string systemFileRead;
  // The folder whose "settings.ini" is read and saved: the settings folder,
  // or the fallback once the settings had to be kept there.
  std::string settingsFolder;
  std::string fallbackFolder;
  // A file named by UseSettingsFile, saved even where no folder is known.
  bool namedFile = false;
  ServingControl control;
};

}  // namespace tarnwick
