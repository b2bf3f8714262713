/*
 * Turns the words of the command line into a ServeOptions and later puts the chosen settings into
 * the store. ParseServeOptions walks the arguments once: a value meant for a setting goes through
 * CheckSetting and joins a list of name and text pairs, while the options about the run itself set
 * members of the struct. The store is untouched until ApplyServeOptions sets the pairs in list
 * order, so the last of several values for one setting is applied last. The image type that --rom
 * or --image implies can only be settled after the whole line has been read.
 */
#include "serve/serve_options.h"

#include "control/serving_control.h"
#include "settings/address_text.h"
#include "settings/integer_text.h"
#include "settings/setting_table.h"
#include "settings/settings_store.h"

namespace tarnwick {
namespace {

// The settings that the window checks, whose ranges and messages the table holds.
constexpr Setting kRangedSettings[] = {
    Setting::GcPort,    Setting::PcPort, Setting::Delay,
    Setting::Frequency, Setting::Cache,  Setting::AutoPaceCeiling,
};

// A whole decimal number, as the window's digit-only edits hold one; a sign
// is allowed so that a negative value gets the range message. A number beyond
// 32 bits that long still holds reads as the nearest 32-bit one, outside
// every range.
bool ReadWholeNumber(const std::string& text, int32_t* value) {
  const IntegerText number = ReadInteger(text.c_str(), 10);
  // The number has to fill the whole text: "10ms" is refused, because only 2 of its 4 characters
  // are read. On failure `value` is left as it was.
  if (number.length == 0 || number.beyondLong || number.length != text.size()) {
    return false;
  }
  *value = number.value;
  return true;
}

// The "Image Type" values that a start serves: 1, a folder, is not served.
bool IsServedImageType(int32_t type) {
  switch (static_cast<ImageType>(type)) {
    case ImageType::File:
    case ImageType::AspiDrive:
    case ImageType::SptiDrive:
    case ImageType::RomDisc:
      return true;
    // Takes in the folder type and also numbers that no image type has, such as 9.
    default:
      return false;
  }
}

// The settings that locate a source: a start refuses a longer value.
bool IsPathSetting(const std::string& name) {
  for (const Setting setting :
       {Setting::N64RomName, Setting::ImageName, Setting::AspiDrive, Setting::SptiDrive}) {
    // Names are compared exactly, so the case and spaces given to --set must match the table's.
    if (name == SettingName(setting)) {
      return true;
    }
  }
  return false;
}

// Whether the server can read `text` as an IPv4 address: it reads the text
// with this reader.
bool IsReadableAddress(const std::string& text) {
  uint32_t address = 0;
  // Only the verdict counts; the parsed address is dropped and the setting keeps its text.
  return ParseAddress(text.c_str(), &address);
}

// Checks a value for a setting by its name; a setting without a rule takes
// any text.
bool CheckSetting(const std::string& name, const std::string& value, std::string* error) {
  // The first matching name decides, and the function returns from inside the loop. "Delay" with
  // "abc" gets the whole number message, with "-5" the range message.
  for (const Setting ranged : kRangedSettings) {
    if (name != SettingName(ranged)) {
      continue;
    }
    int32_t number = 0;
    if (!ReadWholeNumber(value, &number)) {
      *error = "\"" + name + "\" needs a whole number, not \"" + value + "\"";
      return false;
    }
    // The range is used without a null check, so a setting added to kRangedSettings must have a
    // range in the setting table.
    const SettingRange* range = SettingRangeOf(ranged);
    if (number < range->lowest || number > range->highest) {
      *error = SettingRangeMessage(ranged);
      return false;
    }
    return true;
  }
  // A list of values instead of a range, since 1 lies between served types and is still refused.
  if (name == SettingName(Setting::ImageType)) {
    int32_t number = 0;
    if (!ReadWholeNumber(value, &number) || !IsServedImageType(number)) {
      *error = "\"" + name +
               "\" is 0 (image file), 2 (drive through ASPI), 3 (drive through SCSI "
               "pass-through) or 4 (rom disc), not \"" +
               value + "\"";
      return false;
    }
  } else if (name == SettingName(Setting::GcAddress) || name == SettingName(Setting::PcAddress)) {
    if (!IsReadableAddress(value)) {
      *error = "\"" + name + "\" needs an IPv4 address such as 192.168.1.32, not \"" + value + "\"";
      return false;
    }
  } else if (IsPathSetting(name) && value.size() > static_cast<size_t>(kLongestPathSetting)) {
    *error = "\"" + name + "\" is " + std::to_string(value.size()) + " characters long; at most " +
             std::to_string(kLongestPathSetting) + " can be opened: give a shorter path";
    return false;
  }
  // Values that passed their rule end here, and so do names that no rule matches, whatever their
  // text.
  return true;
}

// Options that set one setting from their value.
struct ValueOption {
  // Spelled with its dashes, because it is compared with the whole argument.
  const char* option;
  Setting setting;
};

// A row is enough for an option that only stores a checked value. One that also affects the image
// type needs a branch in ParseServeOptions, as --rom, --image and --type have.
constexpr ValueOption kValueOptions[] = {
    {"--rom", Setting::N64RomName},
    {"--image", Setting::ImageName},
    {"--type", Setting::ImageType},
    {"--delay", Setting::Delay},
    {"--frequency", Setting::Frequency},
    {"--cache", Setting::Cache},
    {"--pace-ceiling", Setting::AutoPaceCeiling},
};

}  // namespace

// Each pass of the loop handles one option and, where it takes one, the value after it. The first
// fault returns at once, with `options` holding what was read up to then, so the caller should use
// them only on Serve.
ServeCommand ParseServeOptions(int argc, const char* const* argv, ServeOptions* options,
                               std::string* error) {
  *options = ServeOptions{};
  // Both results are reset first, so nothing from an earlier call is left in them.
  error->clear();
  // --rom and --image pick their source kind unless --type says otherwise.
  const char* impliedType = nullptr;
  // Set by --type and by --set with the "Image Type" name; their place before or after --rom makes
  // no difference.
  bool typeGiven = false;
  for (int index = 0; index < argc; ++index) {
    // A null entry reads as an empty argument, which no option matches, so it ends as an unknown
    // option. Building a string from null would be undefined.
    const std::string argument = argv[index] == nullptr ? "" : argv[index];
    // The next word counts as a value whatever it looks like: "--rom --echo" takes "--echo" as the
    // path.
    const bool hasValue = index + 1 < argc && argv[index + 1] != nullptr;
    // Moves `index` past the value, so each branch calls it once, after testing hasValue. A second
    // call would swallow the next option.
    const auto value = [&]() -> std::string { return hasValue ? argv[++index] : ""; };
    const auto needsValue = [&]() {
      *error = argument + " needs a value";
      return ServeCommand::Bad;
    };

    // Returns before later arguments are looked at, so a fault after --help goes unreported, while
    // one before it has already returned Bad.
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
      // Kept in a variable because both the check and the stored pair need it and value() may run
      // only once.
      const std::string text = value();
      const char* setting = SettingName(valueOption->setting);
      if (!CheckSetting(setting, text, error)) {
        *error = argument + ": " + *error;
        return ServeCommand::Bad;
      }
      options->settings.emplace_back(setting, text);
      if (argument == "--rom") {
        // The latest of --rom and --image wins: "--rom a --image b" implies the image file type,
        // though both paths are stored.
        impliedType = ImageTypeText(ImageType::RomDisc);
      } else if (argument == "--image") {
        impliedType = ImageTypeText(ImageType::File);
      } else if (argument == "--type") {
        typeGiven = true;
      }
    } else if (argument == "--set") {
      if (!hasValue) {
        return needsValue();
      }
      const std::string assignment = value();
      // Splits at the first equals sign, so the value may hold more of them: "Image Name=a=b.iso"
      // gives "Image Name" and "a=b.iso". An empty value gets through to CheckSetting, an empty
      // name does not.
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
      // Keeps an earlier true, so a later --set of another name cannot undo it.
      typeGiven = typeGiven || name == SettingName(Setting::ImageType);
      options->settings.emplace_back(name, text);
    } else if (argument == "--settings") {
      if (!hasValue) {
        return needsValue();
      }
      options->settingsFile = value();
      // Refused here because an empty settingsFile means that none was named.
      if (options->settingsFile.empty()) {
        *error = "--settings needs the path of a settings file, not an empty one";
        return ServeCommand::Bad;
      }
    } else if (argument == "--stats-every") {
      if (!hasValue) {
        return needsValue();
      }
      int32_t seconds = 0;
      const std::string text = value();
      // Zero is refused since statsEverySeconds uses it for "not given"; 86400 seconds are one
      // day.
      if (!ReadWholeNumber(text, &seconds) || seconds < 1 || seconds > 86400) {
        *error =
            "--stats-every needs a whole number of seconds from 1 to 86400, not \"" + text + "\"";
        return ServeCommand::Bad;
      }
      options->statsEverySeconds = seconds;
    } else if (argument == "--echo" || argument == "--no-echo") {
      // Both spellings write the same setting, so with "--echo --no-echo" the "0" is applied last.
      options->settings.emplace_back(SettingName(Setting::Echo), argument == "--echo" ? "1" : "0");
    } else if (argument == "--debug") {
      options->settings.emplace_back(SettingName(Setting::DebugMode), "1");
    } else if (argument == "--big-endian") {
      options->settings.emplace_back(SettingName(Setting::ConvertRom), "1");
    } else if (argument == "--unknown-rom") {
      options->settings.emplace_back(SettingName(Setting::ServeUnknownRom), "1");
    } else if (argument == "--even-pacing") {
      options->settings.emplace_back(SettingName(Setting::EvenPacing), "1");
    } else if (argument == "--auto-pace") {
      options->settings.emplace_back(SettingName(Setting::AutoPace), "1");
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
      // A bare word such as "game.iso" with no option before it ends here too.
      return ServeCommand::Bad;
    }
  }
  // Added once, after all other pairs. "--type 2 --rom a" adds nothing, while "--rom a" alone adds
  // the rom disc type.
  if (impliedType != nullptr && !typeGiven) {
    options->settings.emplace_back(SettingName(Setting::ImageType), impliedType);
  }
  return ServeCommand::Serve;
}

void ApplyServeOptions(const ServeOptions& options, SettingsStore& settings) {
  // Values are passed on as text without another check, which relies on ParseServeOptions having
  // made the list.
  for (const auto& [name, value] : options.settings) {
    settings.Set(name.c_str(), value.c_str());
  }
}

const char* ServeUsage() {
  // Printed just as it stands, spaces and line ends included. The ranges are typed out, so a
  // changed limit in the setting table has to be changed here as well.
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
  --big-endian        "Convert Rom" on: serve byte-swapped (.v64) and
                      word-swapped (.n64) roms in big-endian (.z64) order
  --unknown-rom       "Serve Unknown Rom" on: serve a rom file without a
                      rom's first bytes as it is, instead of refusing it
  --even-pacing       "Even Pacing" on: one block every Delay / Frequency ms
                      instead of Frequency blocks back to back every Delay ms
  --auto-pace         "Auto Pace" on: start at Delay / Frequency, then find
                      the pace from the console's resends (blocks evenly
                      spaced); the statistics show it as "pace D/F even"
  --pace-ceiling KIB  "Auto Pace Ceiling": the highest automatic rate in
                      KiB/s, 16 to 102400 (without it, 4096)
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
