// Crc32: the CRC-32 that zip, gzip and 7z carry, for the tests that write archives byte for byte.
#pragma once

#include <cstdint>
#include <string>

namespace tarnwick::test {

// The CRC-32 (reflected, polynomial 0xEDB88320) of `bytes`.
uint32_t Crc32(const std::string& bytes);

}  // namespace tarnwick::test
