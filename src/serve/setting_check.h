#pragma once

#include <string>

namespace tarnwick {

// Checks a value given on the command line for the setting stored under
// `name`, with the rules the window holds it to: the table's ranges and
// messages, the served image types, readable addresses, paths that a start
// can open. An unknown name is refused with the known ones listed. False,
// with the reason in `error`, for a value that is refused.
bool CheckSetting(const std::string& name, const std::string& value, std::string* error);

// Reads a whole decimal number (a sign allowed, so that a negative value gets
// the range message); false for anything else.
bool ReadWholeNumber(const std::string& text, int32_t* value);

}  // namespace tarnwick
