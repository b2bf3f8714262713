// Makes text from outside the program safe to print: bad UTF-8 and control characters escaped.
#include "log/printable_text.h"

#include <cstdint>

namespace tarnwick {
namespace {

// The length of the well-formed UTF-8 sequence at `text[at]` and its code
// point; 0 when the bytes there are none (a stray continuation byte, an
// overlong form, a surrogate, past U+10FFFF, or cut short).
size_t DecodeUtf8(std::string_view text, size_t at, char32_t* codePoint) {
  const auto lead = static_cast<uint8_t>(text[at]);
  size_t length = 0;
  char32_t value = 0;
  char32_t lowest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1Fu;
    lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0Fu;
    lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07u;
    lowest = 0x10000;
  } else {
    return 0;
  }
  if (text.size() - at < length) {
    return 0;
  }
  for (size_t index = 1; index < length; ++index) {
    const auto next = static_cast<uint8_t>(text[at + index]);
    if ((next & 0xC0u) != 0x80u) {
      return 0;
    }
    value = (value << 6) | (next & 0x3Fu);
  }
  if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return 0;
  }
  *codePoint = value;
  return length;
}

// Characters that a terminal or the window takes as controls, or that start
// a line or turn the text around where they stand.
bool IsHiddenControl(char32_t codePoint) {
  return (codePoint >= 0x80 && codePoint <= 0x9F) || codePoint == 0x2028 || codePoint == 0x2029 ||
         (codePoint >= 0x202A && codePoint <= 0x202E) ||
         (codePoint >= 0x2066 && codePoint <= 0x2069);
}

// "\x" and two hex digits, or "\u" and four.
void AppendEscape(std::string* out, char letter, unsigned value, int digits) {
  constexpr char kHex[] = "0123456789abcdef";
  *out += '\\';
  *out += letter;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    *out += kHex[(value >> shift) & 0xFu];
  }
}

std::string Printable(std::string_view text, bool keepLineEnds) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const auto byte = static_cast<uint8_t>(text[at]);
    if (byte >= 0x20 && byte < 0x7F) {
      out += static_cast<char>(byte);
      ++at;
      continue;
    }
    if (byte < 0x80) {
      if (keepLineEnds && (byte == '\n' || byte == '\r' || byte == '\t')) {
        out += static_cast<char>(byte);
      } else {
        AppendEscape(&out, 'x', byte, 2);
      }
      ++at;
      continue;
    }
    char32_t codePoint = 0;
    const size_t length = DecodeUtf8(text, at, &codePoint);
    if (length == 0) {
      AppendEscape(&out, 'x', byte, 2);
      ++at;
    } else if (IsHiddenControl(codePoint)) {
      AppendEscape(&out, 'u', static_cast<unsigned>(codePoint), 4);
      at += length;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
  }
  return out;
}

}  // namespace

std::string PrintableText(std::string_view text) {
  return Printable(text, false);
}

std::string PrintableMessage(std::string_view text) {
  return Printable(text, true);
}

}  // namespace tarnwick
