// An ASPI SCSI request block made an SG_IO header, and the kernel's result put back into it.
#include "aspi/sg_request.h"

#include <algorithm>
#include <cstring>

namespace tarnwick::aspi {
namespace {

constexpr uint8_t ScsiStatusGood = 0x00;
// The driver byte that only says sense data came back.
constexpr unsigned DriverSense = 0x08;

}  // namespace

uint8_t PrepareSgRequest(SRB_ExecSCSICmd& srb, sg_io_hdr_t& header) {
  if (srb.SRB_CDBLen == 0 || srb.SRB_CDBLen > sizeof srb.CDBByte) {
    return SS_INVALID_SRB;
  }
  if (srb.SRB_BufLen != 0 && srb.SRB_BufPointer == nullptr) {
    return SS_INVALID_SRB;
  }
  const uint8_t direction = srb.SRB_Flags & (SRB_DIR_IN | SRB_DIR_OUT);
  if (direction == (SRB_DIR_IN | SRB_DIR_OUT)) {
    return SS_INVALID_SRB;
  }

  header = sg_io_hdr_t{};
  header.interface_id = 'S';
  header.cmd_len = srb.SRB_CDBLen;
  header.cmdp = srb.CDBByte;
  header.timeout = CommandTimeoutMs;
  // The caller's length may exceed the array; the cap keeps both the clearing below and the
  // kernel's sense data inside SenseArea.
  const size_t senseLength = std::min<size_t>(srb.SRB_SenseLen, sizeof srb.SenseArea);
  header.mx_sb_len = static_cast<unsigned char>(senseLength);
  header.sbp = srb.SenseArea;
  std::memset(srb.SenseArea, 0, senseLength);
  // A buffer length without a direction also ends here; the length and pointer then keep the zeros
  // set above.
  if (direction == 0 || srb.SRB_BufLen == 0) {
    header.dxfer_direction = SG_DXFER_NONE;
  } else {
    header.dxfer_direction = direction == SRB_DIR_IN ? SG_DXFER_FROM_DEV : SG_DXFER_TO_DEV;
    header.dxfer_len = srb.SRB_BufLen;
    header.dxferp = srb.SRB_BufPointer;
  }
  return SS_COMP;
}

uint8_t CompleteSgRequest(const sg_io_hdr_t& header, SRB_ExecSCSICmd& srb) {
  // The kernel's field is wider than the block's byte. A plain cast would turn 0x100 into 0, which
  // reads as no error; capped, it becomes 0xFF.
  srb.SRB_HaStat = static_cast<uint8_t>(std::min<unsigned>(header.host_status, 0xFF));
  srb.SRB_TargStat = header.status;
  // Returned sense data is no failure in itself: driver status 0x08 with target status 0 gives
  // SS_COMP, but with target status 0x02 the test below still gives SS_ERR.
  const bool driverFine = header.driver_status == 0 || header.driver_status == DriverSense;
  if (header.host_status != 0 || !driverFine || header.status != ScsiStatusGood) {
    return SS_ERR;
  }
  return SS_COMP;
}

}  // namespace tarnwick::aspi
