// Signals an ASPI request's event on Linux: a write to its eventfd descriptor.
#include <unistd.h>

#include <cstdint>

#include "fakes/post_event.h"

namespace tarnwick {

void PostEvent(void* event) {
  const uint64_t one = 1;
  const auto descriptor = static_cast<int>(reinterpret_cast<intptr_t>(event));
  if (write(descriptor, &one, sizeof one) != sizeof one) {
    return;  // the waiting side then fails its wait
  }
}

}  // namespace tarnwick
