// The one check of a setting's value by its kind and range, with messages naming the setting.
#include "settings/setting_check.h"

#include <utility>

#include "settings/address_text.h"
#include "settings/integer_text.h"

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

// Every name the program reads, quoted, for the message that refuses another.
std::string KnownNames() {
  std::string names;
  for (int32_t key = 0; key <= static_cast<int32_t>(kLastSetting); ++key) {
    names += std::string(names.empty() ? "" : ", ") + "\"" +
             SettingName(static_cast<Setting>(key)) + "\"";
  }
  return names;
}

SettingCheck Refused(std::string message) {
  return SettingCheck{false, std::move(message)};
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

SettingCheck CheckSettingValue(Setting setting, const std::string& value) {
  const std::string name = SettingName(setting);
  if (const SettingRange* range = SettingRangeOf(setting)) {
    int32_t number = 0;
    if (!ReadWholeNumber(value, &number)) {
      return Refused("\"" + name + "\" needs a whole number, not \"" + value + "\"");
    }
    if (number < range->lowest || number > range->highest) {
      return Refused(SettingRangeMessage(setting));
    }
    return {};
  }
  switch (SettingKindOf(setting)) {
    case SettingKind::ImageType: {
      int32_t number = 0;
      if (!ReadWholeNumber(value, &number) || !IsServedImageType(number)) {
        return Refused("\"" + name +
                       "\" is 0 (image file), 2 (drive through ASPI), 3 (drive through SCSI "
                       "pass-through) or 4 (rom disc), not \"" +
                       value + "\"");
      }
      break;
    }
    case SettingKind::Address: {
      // The server is given the address this reader reads, so it takes what it reads.
      uint32_t address = 0;
      if (!ParseAddress(value.c_str(), &address)) {
        return Refused("\"" + name + "\" needs an IPv4 address such as 192.168.1.32, not \"" +
                       value + "\"");
      }
      break;
    }
    case SettingKind::Path:
      if (value.size() > static_cast<size_t>(kLongestPathSetting)) {
        return Refused("\"" + name + "\" is " + std::to_string(value.size()) +
                       " characters long; at most " + std::to_string(kLongestPathSetting) +
                       " can be opened: give a shorter path");
      }
      break;
    case SettingKind::WebAddress: {
      uint32_t address = 0;
      uint16_t port = 0;
      if (!value.empty() && !ParseAddressAndPort(value.c_str(), &address, &port)) {
        return Refused(name + " must be ADDRESS:PORT, such as 0.0.0.0:8080, or empty, not \"" +
                       value + "\"");
      }
      break;
    }
    case SettingKind::Range:
    case SettingKind::Flag:
    case SettingKind::Text:
      break;
  }
  return {};
}

bool CheckSetting(const std::string& name, const std::string& value, std::string* error) {
  Setting setting{};
  if (!FindSetting(name.c_str(), &setting)) {
    *error = "unknown setting \"" + name + "\"; the settings are " + KnownNames();
    return false;
  }
  SettingCheck check = CheckSettingValue(setting, value);
  if (!check.ok) {
    *error = std::move(check.message);
  }
  return check.ok;
}

}  // namespace tarnwick
