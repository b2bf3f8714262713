// Signals an ASPI request's event on Windows: SetEvent on its event object.
#include <windows.h>

#include "fakes/post_event.h"

namespace tarnwick {

void PostEvent(void* event) {
  SetEvent(static_cast<HANDLE>(event));
}

}  // namespace tarnwick
