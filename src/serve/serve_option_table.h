// The option table of tarnwick-serve that the parser and --help read: one row per option.
#pragma once

#include <span>

#include "serve/serve_options.h"
#include "settings/setting_table.h"

namespace tarnwick {

// What an option does when it is given.
enum class OptionAction {
  Value,         // sets `setting` to the option's value, checked as the window checks it
  Constant,      // sets `setting` to `constant`
  Assignment,    // --set NAME=VALUE: any setting the program reads
  SettingsFile,  // --settings FILE
  StatsEvery,    // --stats-every SECS
  Flag,          // sets the `flag` member of ServeOptions to `flagValue`
  Help,
  Version,
};

// One option of tarnwick-serve: how it is parsed, what it does and how the
// help lists it. A new option is one more row; the parser and --help (and so
// the manual page) follow.
struct ServeOptionRow {
  const char* name;             // the long name, without "--"
  char shortName = 0;           // 0: none
  const char* value = nullptr;  // the value's name in the help; null: takes no value
  OptionAction action = OptionAction::Flag;
  Setting setting = Setting::GcAddress;  // for Value and Constant
  const char* constant = nullptr;        // for Constant
  bool ServeOptions::*flag = nullptr;    // for Flag
  bool flagValue = true;
  const char* heading = nullptr;  // a part of the help that starts with this row
  const char* usage = nullptr;    // the help's left column, when not "--name VALUE"
  const char* help = nullptr;     // lines of help; null: told with the row before
};

// Every option, in the order of the help.
std::span<const ServeOptionRow> ServeOptionRows();

}  // namespace tarnwick
