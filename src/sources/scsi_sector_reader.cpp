// Byte-range reads of a drive as READ(10) commands of whole sectors, through a bounce buffer.
#include "sources/scsi_sector_reader.h"

#include <cstring>
#include <new>

namespace tarnwick {
namespace {

constexpr uint8_t kRead10 = 0x28;
constexpr uint8_t kRead10Length = 10;

// The command takes its address and count in sectors, high byte first; the bytes not set here stay
// zero.
void BuildRead10(uint8_t* cdb, uint32_t firstSector, uint16_t sectorCount) {
  std::memset(cdb, 0, kRead10Length);
  cdb[0] = kRead10;
  cdb[2] = static_cast<uint8_t>(firstSector >> 24);
  cdb[3] = static_cast<uint8_t>(firstSector >> 16);
  cdb[4] = static_cast<uint8_t>(firstSector >> 8);
  cdb[5] = static_cast<uint8_t>(firstSector);
  cdb[7] = static_cast<uint8_t>(sectorCount >> 8);
  cdb[8] = static_cast<uint8_t>(sectorCount);
}

}  // namespace

ScsiSectorReader::ScsiSectorReader(ScsiTransport& drive, uint8_t dataIn)
    : transport(drive), dataInDirection(dataIn) {}

int32_t ScsiSectorReader::Read(void* buffer, int32_t offset, int32_t length) {
  if (buffer == nullptr || offset < 0 || length < 0) {
    return -1;
  }
  auto* out = static_cast<uint8_t*>(buffer);
  int32_t done = 0;
  while (done < length) {
    int32_t piece = length - done;
    // For 200000 bytes at offset 100 the first piece is 65436 bytes and ends at 65536. Two full
    // pieces follow, aligned, and the last 3492 bytes end inside a sector.
    if (piece > MaxCommandBytes) {
      // An unaligned range's first piece ends on a sector boundary, so that
      // every later piece starts on one.
      piece = done == 0 ? MaxCommandBytes - offset % SectorSize : MaxCommandBytes;
    }
    // A range reaching past the largest offset has no sectors to read there.
    if (offset > INT32_MAX - done) {
      return -1;
    }
    if (ReadSectors(out + done, offset + done, piece) == -1) {
      return -1;
    }
    done += piece;
  }
  return length;
}

int32_t ScsiSectorReader::ReadSectors(uint8_t* buffer, int32_t offset, int32_t length) {
  if (buffer == nullptr || offset < 0 || length < 0 || length > MaxCommandBytes) {
    return -1;
  }
  const int32_t skip = offset % SectorSize;
  const bool aligned = skip == 0 && length % SectorSize == 0;
  const auto firstSector = static_cast<uint32_t>(offset / SectorSize);
  // Rounds up to cover both partial ends: 100 bytes at offset 2000 touch two sectors, (2000 + 100
  // + 2047) / 2048 = 2.
  const auto sectorCount = static_cast<uint16_t>((skip + length + SectorSize - 1) / SectorSize);
  if (!aligned && !bounce) {
    // Allocated at the first unaligned piece; the nothrow form turns a lack of memory into -1.
    bounce.reset(new (std::nothrow) uint8_t[BounceBytes]);
    if (!bounce) {
      return -1;
    }
  }
  ScsiCommand command;
  BuildRead10(command.cdb, firstSector, sectorCount);
  command.cdbLength = kRead10Length;
  command.direction = dataInDirection;
  command.dataBuffer = aligned ? buffer : bounce.get();
  command.transferLength = static_cast<uint32_t>(sectorCount) * SectorSize;
  if (!transport.ExecuteCommand(command)) {
    return -1;
  }
  if (!aligned) {
    // Drops the `skip` bytes that precede the range in its first sector.
    std::memcpy(buffer, bounce.get() + skip, static_cast<size_t>(length));
  }
  return length;
}

}  // namespace tarnwick
