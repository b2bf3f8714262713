// FakeDisc: 2048-byte sectors in memory that answer READ(10) and INQUIRY as a drive does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick::test {

// SCSI status bytes a fake drive answers with.
inline constexpr uint8_t kStatusGood = 0x00;
inline constexpr uint8_t kStatusCheckCondition = 0x02;

// A disc of 2048-byte sectors in memory that answers READ(10) and INQUIRY
// as an optical drive does: a read reaching past the last sector, a
// transfer length that differs from the sectors asked for, or an unknown
// command ends with CHECK CONDITION and moves nothing.
struct FakeDisc {
  std::vector<uint8_t> bytes;
  // Vendor (8), product (16), revision (4) of the inquiry data.
  std::string identification = "TARNWICKFAKE CD-ROM DRIVE 1.00";

  // Runs one command; `moved` receives the bytes put into `data`.
  uint8_t Execute(const uint8_t* cdb, uint8_t cdbLength, uint8_t* data, uint32_t transferLength,
                  uint32_t* moved) const;
};

// A READ(10) block, built here independently of the code under test.
std::vector<uint8_t> Read10Block(uint32_t firstSector, uint16_t sectorCount);

}  // namespace tarnwick::test
