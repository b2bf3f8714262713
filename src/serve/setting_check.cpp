#include "serve/setting_check.h"

#include <cstdint>

#include "control/serving_control.h"
#include "settings/address_text.h"
#include "settings/integer_text.h"
#include "settings/setting_table.h"

namespace tarnwick {
namespace {

// The "Image Type" values that a start serves: 1, a folder, is not served.
bool IsServedImageType(int32_t type) {
  switch (static_cast<ImageType>(type)) {
    case ImageType::File:
    case ImageType::AspiDrive:
    case ImageType::SptiDrive:
    case ImageType::RomDisc:
      return true;
    default:
      return false;
  }
}

// The settings that locate a source: a start refuses a longer value.
bool IsPathSetting(Setting setting) {
  switch (setting) {
    case Setting::N64RomName:
    case Setting::ImageName:
    case Setting::AspiDrive:
    case Setting::SptiDrive:
      return true;
    default:
      return false;
  }
}

// Every name the program reads, quoted, for the message that refuses another.
std::string KnownNames() {
  std::string names;
  for (int32_t key = 0; key <= static_cast<int32_t>(kLastSetting); ++key) {
    names += std::string(names.empty() ? "" : ", ") + "\"" +
             SettingName(static_cast<Setting>(key)) + "\"";
  }
  return names;
}

}  // namespace

// A number beyond 32 bits that long still holds reads as the nearest 32-bit
// one, outside every range.
bool ReadWholeNumber(const std::string& text, int32_t* value) {
  const IntegerText number = ReadInteger(text.c_str(), 10);
  if (number.length == 0 || number.beyondLong || number.length != text.size()) {
    return false;
  }
  *value = number.value;
  return true;
}

bool CheckSetting(const std::string& name, const std::string& value, std::string* error) {
  Setting setting{};
  if (!FindSetting(name.c_str(), &setting)) {
    *error = "unknown setting \"" + name + "\"; the settings are " + KnownNames();
    return false;
  }
  if (const SettingRange* range = SettingRangeOf(setting)) {
    int32_t number = 0;
    if (!ReadWholeNumber(value, &number)) {
      *error = "\"" + name + "\" needs a whole number, not \"" + value + "\"";
      return false;
    }
    if (number < range->lowest || number > range->highest) {
      *error = SettingRangeMessage(setting);
      return false;
    }
    return true;
  }
  if (setting == Setting::ImageType) {
    int32_t number = 0;
    if (!ReadWholeNumber(value, &number) || !IsServedImageType(number)) {
      *error = "\"" + name +
               "\" is 0 (image file), 2 (drive through ASPI), 3 (drive through SCSI "
               "pass-through) or 4 (rom disc), not \"" +
               value + "\"";
      return false;
    }
  } else if (setting == Setting::GcAddress || setting == Setting::PcAddress) {
    // The server reads the address with this reader, so it takes what it reads.
    uint32_t address = 0;
    if (!ParseAddress(value.c_str(), &address)) {
      *error = "\"" + name + "\" needs an IPv4 address such as 192.168.1.32, not \"" + value + "\"";
      return false;
    }
  } else if (IsPathSetting(setting) && value.size() > static_cast<size_t>(kLongestPathSetting)) {
    *error = "\"" + name + "\" is " + std::to_string(value.size()) + " characters long; at most " +
             std::to_string(kLongestPathSetting) + " can be opened: give a shorter path";
    return false;
  }
  return true;
}

}  // namespace tarnwick
