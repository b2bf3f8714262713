#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tarnwick {

class SettingsStore;

// What the command line asks of tarnwick-serve.
struct ServeOptions {
  std::string settingsFile;  // empty: "settings.ini" in the program directory
  // Settings for this run, in the order given; never written back unless
  // `save` is set.
  std::vector<std::pair<std::string, std::string>> settings;
  bool save = false;
  bool deployLoader = true;
  bool once = false;
  bool quiet = false;
  int statsEverySeconds = 0;  // 0: a live line on a terminal, else every 10 s
};

enum class ServeCommand { Serve, Help, Version, Bad };

// Reads the arguments after the program name. Bad values get the window's
// range messages; on Bad, `error` says what is wrong.
ServeCommand ParseServeOptions(int argc, const char* const* argv, ServeOptions* options,
                               std::string* error);

// Puts the options' settings into the store (after the defaults and the file).
void ApplyServeOptions(const ServeOptions& options, SettingsStore& settings);

// The usage text of --help.
const char* ServeUsage();

}  // namespace tarnwick
