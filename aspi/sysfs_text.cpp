// Parses the texts sysfs gives: H:C:T:L addresses, device types, node names with a number.
#include "aspi/sysfs_text.h"

#include <limits>

namespace tarnwick::aspi {
namespace {

// Plain decimal digits only: no sign, no spaces, at least one digit, no
// overflow.
bool ParseDecimal(std::string_view text, uint64_t limit, uint64_t& value) {
  if (text.empty()) {
    return false;
  }
  uint64_t result = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return false;
    }
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests result * 10 + digit > limit without computing it, as that could overflow. With limit
    // 4294967295 and result 429496729, digit 5 passes (4294967290 / 10 = 429496729) and digit 6
    // fails (4294967289 / 10 = 429496728). The limit must be at least 9, or the subtraction could
    // wrap.
    if (result > (limit - digit) / 10) {
      return false;
    }
    result = result * 10 + digit;
  }
  value = result;
  return true;
}

// Takes one field off the front of `rest`: up to the next colon, or everything left when `last` is
// set. From "2:0" the first call gives 2 and leaves "0". A surplus colon ends up in the last
// field, where ParseDecimal refuses it.
bool ParseField(std::string_view& rest, bool last, uint64_t limit, uint64_t& value) {
  const size_t end = last ? rest.size() : rest.find(':');
  if (end == std::string_view::npos || !ParseDecimal(rest.substr(0, end), limit, value)) {
    return false;
  }
  rest.remove_prefix(last ? end : end + 1);
  return true;
}

// A name made of `prefix` and a plain decimal number that fits 32 bits.
bool ParseNumberedName(std::string_view name, std::string_view prefix, uint32_t& number) {
  // substr stops at the end of a shorter name, which then compares unequal. A bare prefix matches
  // but leaves an empty number, which ParseDecimal refuses.
  if (name.substr(0, prefix.size()) != prefix) {
    return false;
  }
  uint64_t value;
  if (!ParseDecimal(name.substr(prefix.size()), std::numeric_limits<uint32_t>::max(), value)) {
    return false;
  }
  number = static_cast<uint32_t>(value);
  return true;
}

}  // namespace

bool ParseScsiAddress(std::string_view text, KernelScsiAddress& address) {
  constexpr uint64_t Any = std::numeric_limits<uint64_t>::max();
  constexpr uint64_t Word = std::numeric_limits<uint32_t>::max();
  uint64_t host;
  uint64_t channel;
  uint64_t target;
  uint64_t lun;
  // Each call moves `text` past its field, so the order of the calls is the order of the fields.
  if (!ParseField(text, false, Word, host) || !ParseField(text, false, Word, channel) ||
      !ParseField(text, false, Any, target) || !ParseField(text, true, Any, lun)) {
    return false;
  }
  // The casts lose nothing, as Word bounded both values. Target and LUN keep 64 bits here;
  // DeviceTable drops those that exceed a byte.
  address =
      KernelScsiAddress{static_cast<uint32_t>(host), static_cast<uint32_t>(channel), target, lun};
  return true;
}

bool ParseDeviceType(std::string_view text, uint32_t& type) {
  // Just one newline is removed; a second would fail as a non-digit.
  if (!text.empty() && text.back() == '\n') {
    text.remove_suffix(1);
  }
  uint64_t value;
  if (!ParseDecimal(text, std::numeric_limits<uint32_t>::max(), value)) {
    return false;
  }
  type = static_cast<uint32_t>(value);
  return true;
}

bool ParseSgName(std::string_view name, uint32_t& number) {
  return ParseNumberedName(name, "sg", number);
}

bool ParseBlockName(std::string_view name, uint32_t& number) {
  return ParseNumberedName(name, "sr", number);
}

bool ParseDeviceNumber(std::string_view text, uint32_t& major, uint32_t& minor) {
  constexpr uint64_t Word = std::numeric_limits<uint32_t>::max();
  // Removed before the split, because the last field runs to the end of the text: "11:0" and a
  // newline give 11 and 0.
  if (!text.empty() && text.back() == '\n') {
    text.remove_suffix(1);
  }
  uint64_t majorValue;
  uint64_t minorValue;
  if (!ParseField(text, false, Word, majorValue) || !ParseField(text, true, Word, minorValue)) {
    return false;
  }
  major = static_cast<uint32_t>(majorValue);
  minor = static_cast<uint32_t>(minorValue);
  return true;
}

}  // namespace tarnwick::aspi
