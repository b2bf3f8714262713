/*
 * Converts between dotted-quad text and a 32-bit address whose highest byte is the first part.
 */
#include "settings/address_text.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "settings/integer_text.h"

namespace tarnwick {

bool ParseAddress(const char* text, uint32_t* address) {
  if (text == nullptr || address == nullptr) {
    return false;
  }
  *address = 0;
  const char* position = text;
  for (const int shift : {24, 16, 8, 0}) {
    // Each part as the store reads an integer, saturated to 32 bits.
    const IntegerText part = ReadInteger(position, 0);
    const size_t length = part.length;
    *address |= static_cast<uint32_t>(part.value) << shift;
    if (shift == 0) {
      break;
    }
    // The search skips whatever follows the digits, and a part without digits counts as 0:
    // "1..2.3" reads as 1.0.2.3. When no dot is found, the parts read so far stay in the output.
    const char* dot = std::strchr(position + length, '.');
    if (dot == nullptr) {
      return false;
    }
    position = dot + 1;
  }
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
