// Reading a setting's text as a 32-bit integer, and how the reading went.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnwick {

// How a text reads as an integer.
struct IntegerText {
  int32_t value = 0;  // saturated to 32 bits; 0 without digits
  size_t length = 0;  // characters read, leading white space and sign included; 0 without digits
  bool beyondLong = false;  // strtol's own range error: beyond long as well as beyond 32 bits
  bool beyond32 = false;    // saturated: the number does not fit 32 bits
};

// The one integer reader: `text` read as strtol reads it with `base`, within
// 32 bits. The store reads its values with base 0 ("0x" hexadecimal, a leading
// 0 octal); the window's edits and the command line ask for decimal text, base
// 10. A null text reads as one without digits.
IntegerText ReadInteger(const char* text, int base);

}  // namespace tarnwick
