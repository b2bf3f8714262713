// Signals the event of an ASPI request block, as the system's ASPI layer does.
#pragma once

namespace tarnwick {

// Signals the event that a caller handed over in an ASPI request block, as the
// system's ASPI layer does: on Linux an eventfd descriptor, on Windows an
// event object.
void PostEvent(void* event);

}  // namespace tarnwick
