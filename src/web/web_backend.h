// WebBackend: what the web page asks of the program, answered on the program's own thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "control/rom_library.h"

namespace tarnwick::web {

// One line of the log as the page shows it.
struct LogLine {
  uint64_t serial = 0;  // grows by one per line, from 1
  std::string text;     // without its line end
  bool failure = false; // printed as a failure
};

// What the page shows live.
struct WebState {
  bool serving = false;
  std::string romId;     // the library's id of the rom served or chosen; empty when none
  std::string romTitle;  // its header's title
  std::string romFile;   // its file name, without folders
  uint64_t bytesServed = 0;
  double rate = 0;          // bytes per second over the last interval
  uint64_t resends = 0;
  std::string pace;         // e.g. "bursts", "even, 1200 KiB/s", "auto, 850 KiB/s"
  std::string lastRequest;  // time of day of the last read request, "14:05:09"; empty: none
  std::string answering;    // the console address that replies go to
  // The last ignored read request's sender, offered for "Answer this console"; empty: none.
  std::string ignoredSender;
  // The log lines after the `logAfter` serial asked for, at most the last 200.
  std::vector<LogLine> log;
};

// A setting as the page edits it.
struct SettingField {
  std::string name;   // as in "settings.ini", e.g. "Delay"; "Pacing" for the pacing mode
  std::string value;  // the store's text
  std::string kind;   // "range", "flag", "address", "choice"
  int32_t lowest = 0; // for "range"
  int32_t highest = 0;
  std::vector<std::string> choices;  // for "choice"
};

// How an action ended: its message lines (the same texts the window shows),
// and for a settings change the message of each refused field.
struct ActionResult {
  bool ok = false;
  std::vector<std::string> messages;
  std::vector<std::pair<std::string, std::string>> fieldErrors;  // name, message
};

// The program's side of the page. Called from the page's threads, any number
// at once; each call may wait while the program's thread does the work, but
// never for the serving worker.
class WebBackend {
 public:
  virtual ~WebBackend() = default;

  virtual WebState State(uint64_t logAfter) = 0;
  virtual RomListing Library(bool rescan) = 0;
  // Chooses the library's rom `id` as the one the next start serves.
  virtual ActionResult Choose(const std::string& id) = 0;
  virtual ActionResult Start() = 0;
  virtual ActionResult Stop() = 0;
  virtual std::vector<SettingField> Settings() = 0;
  // Checks every value as the settings table does; when all pass, sets them
  // and saves the settings file as the program's own save does.
  virtual ActionResult ChangeSettings(const std::vector<std::pair<std::string, std::string>>& values) = 0;
  // Answers the console at `address` from now on (an ignored sender).
  virtual ActionResult AnswerConsole(const std::string& address) = 0;
};

}  // namespace tarnwick::web
