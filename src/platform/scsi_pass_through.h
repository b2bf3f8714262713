// SCSI_PASS_THROUGH_DIRECT: the storage stack's direct pass-through request, in its layout.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnwick {

// The storage stack's direct SCSI pass-through request, written from its
// published field names, in the natural layout of the platform it is built
// for: 44 bytes where pointers have 4 bytes, 56 where they have 8.
struct SCSI_PASS_THROUGH_DIRECT {
  uint16_t Length;
  uint8_t ScsiStatus;
  uint8_t PathId;
  uint8_t TargetId;
  uint8_t Lun;
  uint8_t CdbLength;
  uint8_t SenseInfoLength;
  uint8_t DataIn;
  uint32_t DataTransferLength;
  uint32_t TimeOutValue;  // seconds
  void* DataBuffer;
  uint32_t SenseInfoOffset;
  uint8_t Cdb[16];
};

static_assert(sizeof(void*) != 4 || sizeof(SCSI_PASS_THROUGH_DIRECT) == 44);
static_assert(sizeof(void*) != 8 || sizeof(SCSI_PASS_THROUGH_DIRECT) == 56);

// DataIn values.
inline constexpr uint8_t SCSI_IOCTL_DATA_OUT = 0;
inline constexpr uint8_t SCSI_IOCTL_DATA_IN = 1;
inline constexpr uint8_t SCSI_IOCTL_DATA_UNSPECIFIED = 2;

// The device control code that carries the request.
inline constexpr uint32_t IOCTL_SCSI_PASS_THROUGH_DIRECT = 0x4D014;

// The request sits at the start of a zero-filled area of this size, with
// room for sense bytes behind it.
inline constexpr size_t PassThroughAreaSize = 80;
// Where sense bytes would go: the first 8-byte boundary after the request
// (48 where pointers have 4 bytes).
inline constexpr uint32_t PassThroughSenseOffset =
    static_cast<uint32_t>((sizeof(SCSI_PASS_THROUGH_DIRECT) + 7) / 8 * 8);
static_assert(PassThroughSenseOffset < PassThroughAreaSize);

}  // namespace tarnwick
