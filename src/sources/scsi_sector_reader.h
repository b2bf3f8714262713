// ScsiSectorReader: byte-range reads of a drive turned into READ(10) commands.
#pragma once

#include <cstdint>
#include <memory>

#include "sources/scsi_command.h"

namespace tarnwick {

// Bytes per disc sector: the unit of a READ(10) address and length.
inline constexpr int32_t SectorSize = 2048;
// Largest byte range that one READ(10) carries. Some controllers refuse
// transfers above 128 KiB; 64 KiB passes everywhere.
inline constexpr int32_t MaxCommandBytes = 0x10000;

// Turns byte-range reads of a drive into READ(10) commands on its transport.
// Aligned pieces go straight into the caller's buffer; a piece with a partial
// sector at either end goes through one temporary buffer, kept for the
// reader's life, so that serving allocates nothing per datagram.
//
// Not thread-safe: one caller at a time, as for every source.
class ScsiSectorReader {
 public:
  // `dataIn` is the transport's value for the data-in direction.
  ScsiSectorReader(ScsiTransport& transport, uint8_t dataIn);
  ScsiSectorReader(const ScsiSectorReader&) = delete;
  ScsiSectorReader& operator=(const ScsiSectorReader&) = delete;

  // `length` bytes at disc offset `offset` into `buffer`: `length` on success,
  // -1 on any failure (the pieces read before a failed one stay in `buffer`).
  // The drive source checks that it is open before it calls.
  int32_t Read(void* buffer, int32_t offset, int32_t length);
  // One READ(10) covering `offset` to `offset` + `length` - 1, with `length`
  // at most MaxCommandBytes: `length` or -1.
  int32_t ReadSectors(uint8_t* buffer, int32_t offset, int32_t length);

  // Gives the temporary buffer back; the next unaligned piece takes a new one.
  void ReleaseBuffer() { bounce.reset(); }

 private:
  // A piece needs at most MaxCommandBytes + 4094 bytes of whole sectors.
  static constexpr int32_t BounceBytes = MaxCommandBytes + 2 * SectorSize;

  ScsiTransport& transport;
  const uint8_t dataInDirection;
  std::unique_ptr<uint8_t[]> bounce;
};

}  // namespace tarnwick
