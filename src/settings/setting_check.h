// The one check of a setting's value, for the file load, the window and the command line.
#pragma once

#include <cstdint>
#include <string>

#include "settings/setting_table.h"

namespace tarnwick {

// Whether a value is taken, and why not: one line that names the setting
// and the value, or the range message; empty when it is taken.
struct SettingCheck {
  bool ok = true;
  std::string message;
};

// Checks `value` for `setting` by its kind: a number within the row's range
// (a flag with bounds is 0 or 1; one without takes any text, its number read
// as on or off), a served image type, a readable address, a page's
// ADDRESS:PORT (or nothing), or a path that a
// start can open.
SettingCheck CheckSettingValue(Setting setting, const std::string& value);

// The same for the setting stored under `name`; an unknown name is refused
// with the known ones listed. False, with the reason in `error`, for a value
// that is refused.
bool CheckSetting(const std::string& name, const std::string& value, std::string* error);

// Reads a whole decimal number (a sign allowed, so that a negative value gets
// the range message); false for anything else.
bool ReadWholeNumber(const std::string& text, int32_t* value);

}  // namespace tarnwick
