// What tarnwick-serve's command line asks for, and the reader of its arguments.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tarnwick {

class SettingsStore;

// What the command line asks of tarnwick-serve.
struct ServeOptions {
  std::string settingsFile;  // empty: "settings.ini" in the session's folder
  // Settings for this run, in the order given; never written back unless
  // `save` is set.
  std::vector<std::pair<std::string, std::string>> settings;
  bool save = false;
  bool deployLoader = true;
  bool once = false;
  bool quiet = false;
  // --new-web-token: the web page's token is made anew at the start.
  bool newWebToken = false;
  int statsEverySeconds = 0;  // 0: a live line on a terminal, else every 10 s
};

enum class ServeCommand { Serve, Help, Version, Bad };

// Reads the arguments after the program name, in the GNU forms: "--rom PATH"
// or "--rom=PATH", a unique abbreviation of a long name, bundled short
// options, "--" to end the options. They are taken in order up to --help,
// --version or the first fault. Bad values get the window's range messages;
// on Bad, `error` says in one line what is wrong.
ServeCommand ParseServeOptions(int argc, const char* const* argv, ServeOptions* options,
                               std::string* error);

// Puts the options' settings into the store (after the defaults and the file);
// without `save` they are held back from the run's saves (SettingsStore::HoldBack).
void ApplyServeOptions(const ServeOptions& options, SettingsStore& settings);

// The text of --help, made from the table of options.
std::string ServeUsage();
// The text of --version: name, version, copyright and licence.
std::string ServeVersion();
// The line after a bad option's message.
inline constexpr char kServeTryHelp[] = "Try 'tarnwick-serve --help' for more information.\n";

}  // namespace tarnwick
