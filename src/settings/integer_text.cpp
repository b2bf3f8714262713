// The one integer reader of setting texts, as strtol reads them, held to 32 bits.
#include "settings/integer_text.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace tarnwick {

IntegerText ReadInteger(const char* text, int base) {
  IntegerText result;
  if (text == nullptr) {
    return result;
  }
  char* stop = nullptr;
  errno = 0;
  // long may be wider than 32 bits, so saturate here rather than rely on strtol.
  const long number = std::strtol(text, &stop, base);
  result.beyondLong = errno == ERANGE;
  result.length = static_cast<size_t>(stop - text);
  if (number > INT32_MAX) {
    result.value = INT32_MAX;
  } else if (number < INT32_MIN) {
    result.value = INT32_MIN;
  } else {
    result.value = static_cast<int32_t>(number);
  }
  result.beyond32 = result.beyondLong || number > INT32_MAX || number < INT32_MIN;
  return result;
}

}  // namespace tarnwick
