// The fake disc's answers to READ(10) and INQUIRY.
#include "fakes/fake_disc.h"

#include <algorithm>
#include <cstring>

namespace tarnwick::test {
namespace {

// Plays an optical drive over sectors held in memory. Execute picks the command by block length
// and first byte, and on success copies the data and sets the moved count, which it cleared at the
// start. Whatever it does not accept ends in CHECK CONDITION. Read10Block builds blocks whose
// fields Execute decodes, high byte first.
constexpr uint32_t kSector = 2048;

uint32_t Big32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

}  // namespace

uint8_t FakeDisc::Execute(const uint8_t* cdb, uint8_t cdbLength, uint8_t* data,
                          uint32_t transferLength, uint32_t* moved) const {
  *moved = 0;
  if (cdbLength == 10 && cdb[0] == 0x28) {
    const uint64_t first = Big32(cdb + 2);
    const uint64_t count = uint32_t{cdb[7]} << 8 | cdb[8];
    // With three sectors (6144 bytes), reading two from sector 2 needs (2 + 2) * 2048 = 8192 and
    // is refused. The 64-bit operands keep large sector numbers from wrapping.
    if ((first + count) * kSector > bytes.size() || count * kSector != transferLength) {
      return kStatusCheckCondition;
    }
    std::memcpy(data, bytes.data() + first * kSector, transferLength);
    *moved = transferLength;
    return kStatusGood;
  }
  if (cdbLength == 6 && cdb[0] == 0x12) {
    uint8_t inquiry[36] = {};
    inquiry[0] = 0x05;  // optical drive
    // This byte counts what follows it: 36 - 5 = 31.
    inquiry[4] = sizeof inquiry - 5;
    std::memcpy(inquiry + 8, identification.data(), std::min<size_t>(identification.size(), 28));
    *moved = std::min<uint32_t>({transferLength, cdb[4], sizeof inquiry});
    std::memcpy(data, inquiry, *moved);
    return kStatusGood;
  }
  return kStatusCheckCondition;
}

std::vector<uint8_t> Read10Block(uint32_t firstSector, uint16_t sectorCount) {
  return {0x28,
          0,
          static_cast<uint8_t>(firstSector >> 24),
          static_cast<uint8_t>(firstSector >> 16),
          static_cast<uint8_t>(firstSector >> 8),
          static_cast<uint8_t>(firstSector),
          0,
          static_cast<uint8_t>(sectorCount >> 8),
          static_cast<uint8_t>(sectorCount),
          0};
}

}  // namespace tarnwick::test
