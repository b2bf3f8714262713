// Random bytes from the operating system's generator, for secrets such as access tokens.
#pragma once

#include <cstddef>
#include <string>

namespace tarnwick {

// Fills `size` bytes at `buffer` from the system's cryptographic generator
// (getrandom on Linux, the system's preferred generator on Windows). False,
// with the reason in `error` (when not null), when it cannot: a secret is
// then never made of anything weaker.
bool SystemRandomBytes(void* buffer, size_t size, std::string* error);

}  // namespace tarnwick
