#include "settings/address_text.h"

#include <cstdio>

namespace tarnwick {

namespace {

bool IsDigit(char character) {
  return character >= '0' && character <= '9';
}

}  // namespace

bool ParseAddress(const char* text, uint32_t* address) {
  if (address == nullptr) {
    return false;
  }
  *address = 0;
  if (text == nullptr) {
    return false;
  }
  uint32_t parsed = 0;
  const char* position = text;
  for (int part = 0; part < 4; ++part) {
    if (part > 0 && *position++ != '.') {
      return false;
    }
    uint32_t value = 0;
    int digits = 0;
    while (IsDigit(*position) && digits < 4) {
      value = value * 10 + static_cast<uint32_t>(*position++ - '0');
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) {
      return false;
    }
    parsed = parsed << 8 | value;
  }
  if (*position != '\0') {
    return false;
  }
  *address = parsed;
  return true;
}

bool FormatAddress(uint32_t address, char* buffer, size_t size) {
  if (buffer == nullptr || size < kAddressTextSize) {
    return false;
  }
  std::snprintf(buffer, size, "%u.%u.%u.%u", (address >> 24) & 0xFFu, (address >> 16) & 0xFFu,
                (address >> 8) & 0xFFu, address & 0xFFu);
  return true;
}

}  // namespace tarnwick
