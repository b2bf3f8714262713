// Random bytes on Windows: the system's preferred generator through BCryptGenRandom.
#include "platform/system_random.h"

#include <windows.h>
// bcrypt.h needs the types of windows.h first.
#include <bcrypt.h>

#include <climits>

#include "platform/windows/wide_path.h"

namespace tarnwick {

bool SystemRandomBytes(void* buffer, size_t size, std::string* error) {
  auto* out = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    const ULONG part = size > ULONG_MAX ? ULONG_MAX : static_cast<ULONG>(size);
    const NTSTATUS status = BCryptGenRandom(nullptr, out, part, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0) {
      if (error != nullptr) {
        *error = "the system's random generator failed (status " +
                 std::to_string(static_cast<unsigned long>(status)) + ")";
      }
      return false;
    }
    out += part;
    size -= part;
  }
  return true;
}

}  // namespace tarnwick
