// The bytes that a rom disc of patterned fixture files holds, for checking reads of it.
#pragma once

#include <cstdint>
#include <vector>

namespace tarnwick::test {

// A rom disc made of a WritePatternFile image and a WriteRomFile rom.
struct RomDiscFixture {
  int64_t imageSize = 0;
  uint8_t imageSeed = 0;
  int64_t romSize = 0;
  uint8_t romSeed = 0;
};

// The disc's bytes [offset, offset + count): the image, zeros past its end,
// and in the rom window the rom, 0xFF past the rom's end. Built a word at a
// time, so that checking a read of many megabytes costs a comparison.
std::vector<uint8_t> RomDiscBytes(const RomDiscFixture& disc, int64_t offset, int64_t count);

// Index of the first of `got`'s bytes that differs from `expected`, or -1
// when its first expected.size() bytes are those.
int64_t FirstDifference(const uint8_t* got, const std::vector<uint8_t>& expected);

}  // namespace tarnwick::test
