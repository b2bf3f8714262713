// SendASPI32Command's work on a device table, apart from the exported entry point.
#pragma once

#include <cstdint>

#include "aspi/device_table.h"
#include "aspi/pass_through.h"

namespace tarnwick::aspi {

// SendASPI32Command's work on `table`: runs the request block's command
// through `passThrough` and returns the block's status, never SS_PENDING as
// the command has ended by then.
// - A null block: SS_INVALID_SRB.
// - A request other than SC_EXEC_SCSI_CMD: SS_INVALID_CMD; only the block's
//   header is read and only its status is written, as other kinds of block
//   have other sizes.
// - SC_EXEC_SCSI_CMD: SS_INVALID_HA for an adapter beyond the table's,
//   SS_NO_DEVICE for an address without a device, then PrepareSgRequest's
//   checks; SS_ERR when the command could not be run or failed. Once the
//   status is set, an SRB_EVENT_NOTIFY block's event (an eventfd descriptor
//   in SRB_PostProc) gets 1 added to its counter, whatever the status.
uint32_t ExecuteRequest(const DeviceTable& table, void* block, PassThrough& passThrough);

}  // namespace tarnwick::aspi
