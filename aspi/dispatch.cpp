// SendASPI32Command's work: a request block checked, run through a pass-through and its status set.
#include "aspi/dispatch.h"

#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>

#include "aspi/sg_request.h"
#include "sources/aspi_interface.h"

namespace tarnwick::aspi {
namespace {

uint8_t Execute(const DeviceTable& table, SRB_ExecSCSICmd& srb, PassThrough& passThrough) {
  // Cleared first, so that a request that ends before it reaches a device does not show an earlier
  // command's values.
  srb.SRB_HaStat = 0;
  srb.SRB_TargStat = 0;
  if (srb.SRB_HaId >= table.AdapterCount()) {
    return SS_INVALID_HA;
  }
  const DeviceEntry* device = table.Find(srb.SRB_HaId, srb.SRB_Target, srb.SRB_Lun);
  if (device == nullptr) {
    return SS_NO_DEVICE;
  }
  sg_io_hdr_t header;
  // On success the header points into `srb` and at its buffer, so both must stay in place until
  // Run returns.
  if (PrepareSgRequest(srb, header) != SS_COMP) {
    return SS_INVALID_SRB;
  }
  if (!passThrough.Run(device->node.Get(), header)) {
    return SS_ERR;
  }
  return CompleteSgRequest(header, srb);
}

void SignalCompletion(const SRB_ExecSCSICmd& srb) {
  if ((srb.SRB_Flags & SRB_EVENT_NOTIFY) == 0 || srb.SRB_PostProc == nullptr) {
    return;
  }
  const intptr_t descriptor = reinterpret_cast<intptr_t>(srb.SRB_PostProc);
  // The pointer field carries a number: descriptor 5 is stored as address 5. A value outside this
  // range would be cut by the cast to int and could name some other descriptor.
  if (descriptor < 0 || descriptor > INT_MAX) {
    return;
  }
  const uint64_t one = 1;
  // Nothing to do when the event cannot take it: the command has ended and
  // its status is in the block either way.
  const ssize_t written = write(static_cast<int>(descriptor), &one, sizeof one);
  static_cast<void>(written);
}

}  // namespace

uint32_t ExecuteRequest(const DeviceTable& table, void* block, PassThrough& passThrough) {
  if (block == nullptr) {
    return SS_INVALID_SRB;
  }
  auto* header = static_cast<uint8_t*>(block);
  if (header[offsetof(SRB_ExecSCSICmd, SRB_Cmd)] != SC_EXEC_SCSI_CMD) {
    header[offsetof(SRB_ExecSCSICmd, SRB_Status)] = SS_INVALID_CMD;
    return SS_INVALID_CMD;
  }
  auto& srb = *static_cast<SRB_ExecSCSICmd*>(block);
  srb.SRB_Status = Execute(table, srb, passThrough);
  SignalCompletion(srb);
  return srb.SRB_Status;
}

}  // namespace tarnwick::aspi
