/*
 * Converts between dotted text and a 32-bit address whose first part is the highest byte. Parsing
 * walks the parts from the top byte down, and formatting shifts the bytes out in the same order.
 */
#include "ui/address_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace tarnwick {
namespace {

// strtol as the 32-bit design has it: out-of-range values saturate to 32 bits.
// `length` is the count of characters read.
int32_t ReadPart(const char* text, size_t* length) {
  char* stop = nullptr;
  // Base 0 takes the radix from the prefix: "0x10" reads as 16 and "010" as 8. Text without a
  // number gives 0 and a length of 0.
  const long value = std::strtol(text, &stop, 0);
  *length = static_cast<size_t>(stop - text);
  // Where long has 64 bits, strtol does not stop at the 32-bit limits by itself.
  if (value > INT32_MAX) {
    return INT32_MAX;
  }
  if (value < INT32_MIN) {
    return INT32_MIN;
  }
  return static_cast<int32_t>(value);
}

}  // namespace

bool ParseAddress(const char* text, uint32_t* address) {
  if (text == nullptr || address == nullptr) {
    return false;
  }
  *address = 0;
  const char* position = text;
  for (const int shift : {24, 16, 8, 0}) {
    size_t length = 0;
    const int32_t part = ReadPart(position, &length);
    *address |= static_cast<uint32_t>(part) << shift;
    // The last part needs no dot, so what follows its number is not examined.
    if (shift == 0) {
      break;
    }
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
