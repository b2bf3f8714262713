// Reads and writes IPv4 address settings as dotted-quad text.
#include "settings/address_text.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace tarnwick {

namespace {

// Turns dotted-quad text into a 32-bit number with the first part in the highest byte, and back,
// with or without a port. The reader for an address with a port cuts the text at the colon and
// hands the front to the plain address reader. Both readers zero their results first and fill them
// in only once the whole text has passed, so bad text leaves 0. No state is kept between calls.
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
    // A fourth digit is taken only so that the count passes 3 and the part is refused. Stopping
    // there also holds the value to 9999, so it cannot overflow.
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

bool ParseAddressAndPort(const char* text, uint32_t* address, uint16_t* port) {
  if (address == nullptr || port == nullptr) {
    return false;
  }
  *address = 0;
  *port = 0;
  if (text == nullptr) {
    return false;
  }
  const char* colon = std::strchr(text, ':');
  if (colon == nullptr) {
    return false;
  }
  uint32_t parsed = 0;
  if (!ParseAddress(std::string(text, colon).c_str(), &parsed)) {
    return false;
  }
  uint32_t number = 0;
  const char* position = colon + 1;
  int digits = 0;
  // Six digits hold the number to 999999. A longer run stops on a digit and fails the end test
  // below, so "000080" is port 80 but "0000080" is refused.
  while (IsDigit(*position) && digits < 6) {
    number = number * 10 + static_cast<uint32_t>(*position++ - '0');
    ++digits;
  }
  if (digits == 0 || *position != '\0' || number < 1 || number > 65535) {
    return false;
  }
  *address = parsed;
  *port = static_cast<uint16_t>(number);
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

uint32_t ToNetworkOrder(uint32_t address) {
  // Shifts pick the bytes by value, so their order in memory is the same on every host; a
  // little-endian one reads 0xC0A80120 back as 0x2001A8C0.
  const uint8_t bytes[4] = {static_cast<uint8_t>(address >> 24),
                            static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 8),
                            static_cast<uint8_t>(address)};
  uint32_t networkOrder = 0;
  std::memcpy(&networkOrder, bytes, sizeof networkOrder);
  return networkOrder;
}

uint32_t FromNetworkOrder(uint32_t networkOrder) {
  uint8_t bytes[4];
  std::memcpy(bytes, &networkOrder, sizeof bytes);
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 |
         uint32_t{bytes[3]};
}

}  // namespace tarnwick
