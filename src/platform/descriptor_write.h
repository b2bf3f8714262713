// Whole writes to a Linux file descriptor, going on after short and interrupted writes.
#pragma once

#include <cstddef>

namespace tarnwick {

// Writes all `size` bytes at `bytes` to `descriptor`; 0 when done, else the
// system's error number of the write that failed.
int WriteAllTo(int descriptor, const void* bytes, size_t size);

}  // namespace tarnwick
