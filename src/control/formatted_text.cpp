// printf-style formatting into a string, grown until the whole text fits.
#include "control/formatted_text.h"

#include <cstdarg>
#include <cstdio>

namespace tarnwick {
namespace {

// Most texts fit at once; none the program makes comes near the last size.
constexpr size_t kFirstSize = 256;
constexpr size_t kLargestSize = 1 << 20;

}  // namespace

std::string FormattedText(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::string text(kFirstSize, '\0');
  for (;;) {
    va_list attempt;
    va_copy(attempt, arguments);
    const int length = std::vsnprintf(text.data(), text.size(), format, attempt);
    va_end(attempt);
    if (length >= 0 && static_cast<size_t>(length) < text.size()) {
      text.resize(static_cast<size_t>(length));
      break;
    }
    if (text.size() >= kLargestSize) {
      // The system's older printf cuts a text that does not fit and says -1.
      text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
      break;
    }
    // A system that tells the length needs one pass more; one that does not, doubling.
    text.assign(length >= 0 ? static_cast<size_t>(length) + 1 : text.size() * 2, '\0');
  }
  va_end(arguments);
  return text;
}

}  // namespace tarnwick
