// Where the rom disc's parts stand: the stretch served from the rom file.
#pragma once

#include <cstdint>

namespace tarnwick {

// The stretch of the disc that is served from the rom file.
inline constexpr int32_t RomWindowStart = 0xA0FA00;
inline constexpr int32_t RomWindowSize = 0x2000000;  // also the largest rom accepted
inline constexpr int32_t RomWindowEnd = RomWindowStart + RomWindowSize;

}  // namespace tarnwick
