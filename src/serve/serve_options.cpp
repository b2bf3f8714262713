// Reads tarnwick-serve's command line through its option table into ServeOptions.
#include "serve/serve_options.h"

#include <vector>

#include "platform/command_line.h"
#include "serve/serve_option_table.h"
#include "settings/setting_check.h"
#include "settings/setting_table.h"
#include "settings/settings_store.h"

namespace tarnwick {
namespace {

// The table as the parser wants it.
std::vector<CommandLineOption> ParserTable() {
  std::vector<CommandLineOption> table;
  for (const ServeOptionRow& row : ServeOptionRows()) {
    table.push_back({row.name, row.shortName,
                     row.value != nullptr ? OptionValue::Required : OptionValue::None});
  }
  return table;
}

// The source kind that an option's setting picks unless --type is given.
const char* ImpliedType(Setting setting) {
  switch (setting) {
    case Setting::N64RomName:
      return ImageTypeText(ImageType::RomDisc);
    case Setting::ImageName:
      return ImageTypeText(ImageType::File);
    default:
      return nullptr;
  }
}

// Takes the options one by one into `options`; the first fault or request
// for a text ends the reading.
class OptionReader {
 public:
  OptionReader(ServeOptions* serveOptions, std::string* errorText)
      : options(serveOptions), error(errorText) {}

  bool Take(const ServeOptionRow& row, const char* value) {
    const std::string option = std::string("--") + row.name;
    const std::string text = value != nullptr ? value : "";
    switch (row.action) {
      case OptionAction::Value:
        if (!Assign(SettingName(row.setting), text)) {
          *error = option + ": " + *error;
          return Bad();
        }
        if (ImpliedType(row.setting) != nullptr) {
          impliedType = ImpliedType(row.setting);
        }
        return true;
      case OptionAction::Constant:
        options->settings.emplace_back(SettingName(row.setting), row.constant);
        return true;
      case OptionAction::Assignment: {
        const size_t equals = text.find('=');
        if (equals == std::string::npos || equals == 0) {
          *error = option + " needs NAME=VALUE, not \"" + text + "\"";
          return Bad();
        }
        const std::string name = text.substr(0, equals);
        if (!Assign(name, text.substr(equals + 1))) {
          *error = option + " " + name + ": " + *error;
          return Bad();
        }
        return true;
      }
      case OptionAction::SettingsFile:
        if (text.empty()) {
          *error = option + " needs the path of a settings file, not an empty one";
          return Bad();
        }
        options->settingsFile = text;
        return true;
      case OptionAction::StatsEvery: {
        int32_t seconds = 0;
        if (!ReadWholeNumber(text, &seconds) || seconds < 1 || seconds > 86400) {
          *error =
              option + " needs a whole number of seconds from 1 to 86400, not \"" + text + "\"";
          return Bad();
        }
        options->statsEverySeconds = seconds;
        return true;
      }
      case OptionAction::Flag:
        options->*row.flag = row.flagValue;
        return true;
      case OptionAction::Help:
        command = ServeCommand::Help;
        return false;
      case OptionAction::Version:
        command = ServeCommand::Version;
        return false;
    }
    return true;
  }

  // The command once every option is taken.
  ServeCommand Finish() {
    if (command == ServeCommand::Serve && impliedType != nullptr && !typeGiven) {
      options->settings.emplace_back(SettingName(Setting::ImageType), impliedType);
    }
    return command;
  }

 private:
  bool Assign(const std::string& name, const std::string& value) {
    if (!CheckSetting(name, value, error)) {
      return false;
    }
    Setting setting{};
    typeGiven = typeGiven || (FindSetting(name.c_str(), &setting) && setting == Setting::ImageType);
    options->settings.emplace_back(name, value);
    return true;
  }

  bool Bad() {
    command = ServeCommand::Bad;
    return false;
  }

  ServeOptions* options;
  std::string* error;
  ServeCommand command = ServeCommand::Serve;
  // --rom and --image pick their source kind unless --type says otherwise.
  const char* impliedType = nullptr;
  bool typeGiven = false;
};

}  // namespace

ServeCommand ParseServeOptions(int argc, const char* const* argv, ServeOptions* options,
                               std::string* error) {
  *options = ServeOptions{};
  error->clear();
  const std::span<const ServeOptionRow> rows = ServeOptionRows();
  const std::vector<CommandLineOption> table = ParserTable();
  OptionReader reader(options, error);
  std::vector<std::string> operands;
  std::string fault;
  const CommandLineEnd end = ReadCommandLine(
      argc, argv, table, false,
      [&](size_t option, const char* value) { return reader.Take(rows[option], value); }, &operands,
      &fault);
  if (end == CommandLineEnd::Fault) {
    *error = fault;
    return ServeCommand::Bad;
  }
  const ServeCommand command = reader.Finish();
  if (command == ServeCommand::Serve && !operands.empty()) {
    const std::string& operand = operands.front();
    // An operand that looks like an option stood after "--".
    *error =
        "unexpected argument \"" + operand + "\"" +
        (operand.starts_with('-') ? " after \"--\", which ends the options"
                                  : ": every setting is given by an option, e.g. --rom " + operand);
    return ServeCommand::Bad;
  }
  return command;
}

void ApplyServeOptions(const ServeOptions& options, SettingsStore& settings) {
  for (const auto& [name, value] : options.settings) {
    settings.Set(name.c_str(), value.c_str());
  }
  // They hold for this run only: every save, the web page's too, writes
  // them as the file has them, until they are changed.
  if (!options.save) {
    for (const auto& setting : options.settings) {
      settings.HoldBack(setting.first.c_str());
    }
  }
}

}  // namespace tarnwick
