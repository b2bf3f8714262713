// The bytes a rom disc of patterned fixture files holds, and the first byte of a read that differs.
#include "support/rom_disc_fixture.h"

#include <algorithm>
#include <cstring>

#include "sources/rom_disc_source.h"
#include "support/temp_dir.h"

namespace tarnwick::test {

std::vector<uint8_t> RomDiscBytes(const RomDiscFixture& disc, int64_t offset, int64_t count) {
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(count, 0)), 0);
  const int64_t end = offset + static_cast<int64_t>(bytes.size());
  // Fills the part of [from, to) that the read covers with `fill(out, index, length)`,
  // index counted from `from`.
  auto part = [&](int64_t from, int64_t to, auto fill) {
    const int64_t first = std::max(from, offset);
    const int64_t last = std::min(to, end);
    if (first < last) {
      fill(bytes.data() + (first - offset), static_cast<uint64_t>(first - from),
           static_cast<size_t>(last - first));
    }
  };
  const auto image = [&](uint8_t* out, uint64_t position, size_t length) {
    FillPattern(out, position, length, disc.imageSeed);
  };
  part(0, std::min<int64_t>(disc.imageSize, RomWindowStart), image);
  part(RomWindowEnd, disc.imageSize, [&](uint8_t* out, uint64_t position, size_t length) {
    image(out, position + RomWindowEnd, length);
  });
  const int64_t romEnd = RomWindowStart + std::min<int64_t>(disc.romSize, RomWindowSize);
  part(RomWindowStart, romEnd, [&](uint8_t* out, uint64_t position, size_t length) {
    FillRom(out, position, length, disc.romSeed);
  });
  part(romEnd, RomWindowEnd,
       [](uint8_t* out, uint64_t, size_t length) { std::fill(out, out + length, uint8_t{0xFF}); });
  return bytes;
}

int64_t FirstDifference(const uint8_t* got, const std::vector<uint8_t>& expected) {
  if (expected.empty() || std::memcmp(got, expected.data(), expected.size()) == 0) {
    return -1;
  }
  return std::mismatch(expected.begin(), expected.end(), got).first - expected.begin();
}

}  // namespace tarnwick::test
