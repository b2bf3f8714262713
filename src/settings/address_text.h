#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnwick {

// Room for an address as dotted-quad text, terminator included.
inline constexpr size_t kAddressTextSize = 16;

// Reads dotted-quad text into a 32-bit address, highest byte first. Each of
// the four parts is read as strtol does with base 0 (blanks, a sign, "0x" for
// hexadecimal, a leading 0 for octal) within 32 bits, shifted into place and
// ORed in; bits above the part's byte spill into the parts before it. False
// with no text or when the text ends before the third dot; what follows the
// fourth part is not looked at.
bool ParseAddress(const char* text, uint32_t* address);

// Writes `address` as "a.b.c.d", highest byte first. False when `buffer` is
// missing or smaller than kAddressTextSize.
bool FormatAddress(uint32_t address, char* buffer, size_t size);

}  // namespace tarnwick
