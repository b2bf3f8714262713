#include "serve/serve_options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "control/serving_control.h"
#include "platform/udp_socket.h"
#include "settings/settings_store.h"

namespace tarnwick {
namespace {

// The settings that the window checks, with its ranges and messages.
struct RangedSetting {
  const char* name;
  int lowest;
  int highest;
  const char* message;
};

constexpr RangedSetting kRangedSettings[] = {
    {"GC Port", 0, 65535, "Port must be between %d and %d"},
    {"PC Port", 0, 65535, "Port must be between %d and %d"},
    {"Delay", 0, 1000, "Delay must be between %d and %d"},
    {"Frequency", 0, 1000, "Frequency must be between %d and %d"},
    {"Cache", 0, 100, "Cache must be between %d and %d"},
};

// A whole decimal number, as the window's digit-only edits hold one; a sign
// is allowed so that a negative value gets the range message.
bool ReadWholeNumber(const char* text, long* value) {
  if (text == nullptr || *text == '\0') {
    return false;
  }
  char* end = nullptr;
  errno = 0;
  *value = std::strtol(text, &end, 10);
  return errno == 0 && *end == '\0' && end != text;
}

// The window's range message: its wording with the two bounds filled in.
std::string RangeMessage(const RangedSetting& setting) {
  std::string text = setting.message;
  for (const int bound : {setting.lowest, setting.highest}) {
    const size_t mark = text.find("%d");
    text.replace(mark, 2, std::to_string(bound));
  }
  return text;
}

// The "Image Type" values that a start serves: 1, a folder, is not served.
bool IsServedImageType(long type) {
  return type == 0 || type == 2 || type == 3 || type == 4;
}

// The settings that locate a source: a start refuses a longer value.
bool IsPathSetting(const std::string& name) {
  return name == "N64 Rom Name" || name == "Image Name" || name == "Aspi Drive" ||
         name == "Spti Drive";
}

// Whether the server can read `text` as an IPv4 address: its reader gives the
// all-ones address for text it cannot read.
bool IsReadableAddress(const std::string& text) {
  return ParseIpv4Address(text.c_str()) != 0xFFFFFFFFu || text == "255.255.255.255";
}

// Checks a value for a setting by its name; a setting without a rule takes
// any text.
bool CheckSetting(const std::string& name, const std::string& value, std::string* error) {
  for (const RangedSetting& ranged : kRangedSettings) {
    if (name != ranged.name) {
      continue;
    }
    long number = 0;
    if (!ReadWholeNumber(value.c_str(), &number)) {
      *error = "\"" + name + "\" needs a whole number, not \"" + value + "\"";
      return false;
    }
    if (number < ranged.lowest || number > ranged.highest) {
      *error = RangeMessage(ranged);
      return false;
    }
    return true;
  }
  if (name == "Image Type") {
    long number = 0;
    if (!ReadWholeNumber(value.c_str(), &number) || !IsServedImageType(number)) {
      *error =
          "\"Image Type\" is 0 (image file), 2 (drive through ASPI), 3 (drive through SCSI "
          "pass-through) or 4 (rom disc), not \"" +
          value + "\"";
      return false;
    }
  } else if (name == "GC Address" || name == "PC Address") {
    if (!IsReadableAddress(value)) {
      *error = "\"" + name + "\" needs an IPv4 address such as 192.168.1.32, not \"" + value + "\"";
      return false;
    }
  } else if (IsPathSetting(name) && value.size() > static_cast<size_t>(kLongestPathSetting)) {
    *error = "\"" + name + "\" is " + std::to_string(value.size()) + " characters long; at most " +
             std::to_string(kLongestPathSetting) + " can be opened: give a shorter path";
    return false;
  }
  return true;
}

// Options that set one setting from their value.
struct ValueOption {
  const char* option;
  const char* setting;
};

constexpr ValueOption kValueOptions[] = {
    {"--rom", "N64 Rom Name"}, {"--image", "Image Name"},    {"--type", "Image Type"},
    {"--delay", "Delay"},      {"--frequency", "Frequency"}, {"--cache", "Cache"},
};

}  // namespace

ServeCommand ParseServeOptions(int argc, const char* const* argv, ServeOptions* options,
                               std::string* error) {
  *options = ServeOptions{};
  error->clear();
  // --rom and --image pick their source kind unless --type says otherwise.
  const char* impliedType = nullptr;
  bool typeGiven = false;
  for (int index = 0; index < argc; ++index) {
    const std::string argument = argv[index] == nullptr ? "" : argv[index];
    const bool hasValue = index + 1 < argc && argv[index + 1] != nullptr;
    const auto value = [&]() -> std::string { return hasValue ? argv[++index] : ""; };
    const auto needsValue = [&]() {
      *error = argument + " needs a value";
      return ServeCommand::Bad;
    };

    if (argument == "--help" || argument == "-h") {
      return ServeCommand::Help;
    }
    if (argument == "--version") {
      return ServeCommand::Version;
    }
    const ValueOption* valueOption = nullptr;
    for (const ValueOption& candidate : kValueOptions) {
      if (argument == candidate.option) {
        valueOption = &candidate;
      }
    }
    if (valueOption != nullptr) {
      if (!hasValue) {
        return needsValue();
      }
      const std::string text = value();
      if (!CheckSetting(valueOption->setting, text, error)) {
        *error = argument + ": " + *error;
        return ServeCommand::Bad;
      }
      options->settings.emplace_back(valueOption->setting, text);
      if (argument == "--rom") {
        impliedType = "4";
      } else if (argument == "--image") {
        impliedType = "0";
      } else if (argument == "--type") {
        typeGiven = true;
      }
    } else if (argument == "--set") {
      if (!hasValue) {
        return needsValue();
      }
      const std::string assignment = value();
      const size_t equals = assignment.find('=');
      if (equals == std::string::npos || equals == 0) {
        *error = "--set needs NAME=VALUE, not \"" + assignment + "\"";
        return ServeCommand::Bad;
      }
      const std::string name = assignment.substr(0, equals);
      const std::string text = assignment.substr(equals + 1);
      if (!CheckSetting(name, text, error)) {
        *error = "--set " + name + ": " + *error;
        return ServeCommand::Bad;
      }
      typeGiven = typeGiven || name == "Image Type";
      options->settings.emplace_back(name, text);
    } else if (argument == "--settings") {
      if (!hasValue) {
        return needsValue();
      }
      options->settingsFile = value();
      if (options->settingsFile.empty()) {
        *error = "--settings needs the path of a settings file, not an empty one";
        return ServeCommand::Bad;
      }
    } else if (argument == "--stats-every") {
      if (!hasValue) {
        return needsValue();
      }
      long seconds = 0;
      const std::string text = value();
      if (!ReadWholeNumber(text.c_str(), &seconds) || seconds < 1 || seconds > 86400) {
        *error =
            "--stats-every needs a whole number of seconds from 1 to 86400, not \"" + text + "\"";
        return ServeCommand::Bad;
      }
      options->statsEverySeconds = static_cast<int>(seconds);
    } else if (argument == "--echo" || argument == "--no-echo") {
      options->settings.emplace_back("Echo", argument == "--echo" ? "1" : "0");
    } else if (argument == "--debug") {
      options->settings.emplace_back("Debug Mode", "1");
    } else if (argument == "--save") {
      options->save = true;
    } else if (argument == "--no-loader") {
      options->deployLoader = false;
    } else if (argument == "--once") {
      options->once = true;
    } else if (argument == "--quiet" || argument == "-q") {
      options->quiet = true;
    } else {
      *error = "unknown option \"" + argument + "\"";
      return ServeCommand::Bad;
    }
  }
  if (impliedType != nullptr && !typeGiven) {
    options->settings.emplace_back("Image Type", impliedType);
  }
  return ServeCommand::Serve;
}

void ApplyServeOptions(const ServeOptions& options, SettingsStore& settings) {
  for (const auto& [name, value] : options.settings) {
    settings.Set(name.c_str(), value.c_str());
  }
}

const char* ServeUsage() {
  return R"(Usage: tarnwick-serve [OPTION]...
Serve a disc to a GameCube running the network loader, without a window.

The settings come from "settings.ini" next to the program, after the
defaults, as the window reads them; the options below change single
settings for this run only.

Settings:
  --settings FILE     read FILE instead of the program's "settings.ini"; it
                      must exist unless --save is given to create it
  --rom PATH          the Nintendo 64 rom to serve ("N64 Rom Name"); serves
                      the rom disc unless --type is given
  --image PATH        a disc image file to serve ("Image Name"); serves it
                      unless --type is given
  --type N            "Image Type": 0 image file, 2 drive through ASPI,
                      3 drive through SCSI pass-through, 4 rom disc
  --delay MS          "Delay", 0 to 1000
  --frequency N       "Frequency", 0 to 1000
  --cache MIB         "Cache", 0 to 100
  --echo, --no-echo   "Echo" on or off
  --debug             "Debug Mode" on
  --set NAME=VALUE    any setting, e.g. --set "Spti Drive=sr0"
  --save              write the resulting settings back to the file when
                      serving stops

Running:
  --no-loader         do not write and launch the console loader
  --once              end when the console closes the connection, instead of
                      serving the same disc again for the next session
  --stats-every SECS  print the transfer statistics every SECS seconds
                      (default: a live line on a terminal, else every 10 s)
  --quiet, -q         print errors only
  --help, -h          show this text and exit
  --version           show the version and exit

Ctrl-C (SIGINT), SIGTERM or a closed terminal (SIGHUP) stops serving and
exits.

Exit status: 0 after a stop, 1 when serving cannot start or the settings
file cannot be read or saved, 2 for a bad option or value.
)";
}

}  // namespace tarnwick
