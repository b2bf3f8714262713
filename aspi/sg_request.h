// The translation between an ASPI SCSI request block and an SG_IO request, both ways.
#pragma once

#include <scsi/sg.h>

#include <cstdint>

#include "sources/aspi_interface.h"

namespace tarnwick::aspi {

// Long enough for a drive to spin a disc up and retry a bad sector; short
// enough that a hung drive gives its request back.
inline constexpr unsigned CommandTimeoutMs = 30000;

// Fills `header` for the command that `srb` carries. SS_INVALID_SRB, with the
// block untouched, for a CDB length of 0 or above 16, a buffer length without
// a buffer, or both directions at once; else SS_COMP, with the sense bytes
// that the request may receive cleared.
//
// Direction: SRB_DIR_IN reads from the device, SRB_DIR_OUT writes to it;
// without either flag, or with a buffer length of 0, no data moves.
uint8_t PrepareSgRequest(SRB_ExecSCSICmd& srb, sg_io_hdr_t& header);

// The status of a request that SG_IO has run, with the adapter's and target's
// status stored in the block. A transfer shorter than the buffer is not an
// error: devices legitimately return less than the allocation length.
uint8_t CompleteSgRequest(const sg_io_hdr_t& header, SRB_ExecSCSICmd& srb);

}  // namespace tarnwick::aspi
