// The ASPI for Win32 interface as this program uses it: request block, values, entry points.
#pragma once

// The ASPI for Win32 programming interface as Tarnwick uses it: the request
// block of an executed SCSI command, the values it carries and the two entry
// points of the library. Written from the interface's published names and
// values; shared by the drive source, our own library in aspi/ and the tests'
// fake library.

#include <cstdint>

namespace tarnwick::aspi {

// Request codes (SRB_Cmd).
inline constexpr uint8_t SC_HA_INQUIRY = 0x00;
inline constexpr uint8_t SC_GET_DEV_TYPE = 0x01;
inline constexpr uint8_t SC_EXEC_SCSI_CMD = 0x02;

// Status values (SRB_Status, the result of SendASPI32Command, and bits 8 to 15
// of the result of GetASPI32SupportInfo).
inline constexpr uint8_t SS_PENDING = 0x00;
inline constexpr uint8_t SS_COMP = 0x01;
inline constexpr uint8_t SS_ABORTED = 0x02;
inline constexpr uint8_t SS_ERR = 0x04;
inline constexpr uint8_t SS_INVALID_CMD = 0x80;
inline constexpr uint8_t SS_INVALID_HA = 0x81;
inline constexpr uint8_t SS_NO_DEVICE = 0x82;
inline constexpr uint8_t SS_INVALID_SRB = 0xE0;
inline constexpr uint8_t SS_NO_ADAPTERS = 0xE8;

// Request flags (SRB_Flags).
inline constexpr uint8_t SRB_DIR_IN = 0x08;
inline constexpr uint8_t SRB_DIR_OUT = 0x10;
inline constexpr uint8_t SRB_EVENT_NOTIFY = 0x40;

// Sense bytes asked for with every request (SRB_SenseLen).
inline constexpr uint8_t SENSE_LEN = 14;

// One SCSI command for the library to execute (SRB_Cmd = SC_EXEC_SCSI_CMD).
// Byte-packed; 80 bytes where pointers have 4 bytes, 88 where they have 8.
#pragma pack(push, 1)
struct SRB_ExecSCSICmd {
  uint8_t SRB_Cmd;
  uint8_t SRB_Status;
  uint8_t SRB_HaId;
  uint8_t SRB_Flags;
  uint32_t SRB_Hdr_Rsvd;
  uint8_t SRB_Target;
  uint8_t SRB_Lun;
  uint16_t SRB_Rsvd1;
  uint32_t SRB_BufLen;
  uint8_t* SRB_BufPointer;
  uint8_t SRB_SenseLen;
  uint8_t SRB_CDBLen;
  uint8_t SRB_HaStat;
  uint8_t SRB_TargStat;
  // With SRB_EVENT_NOTIFY: the event that the library signals when the
  // command has ended. On Linux it carries an eventfd descriptor, and the
  // library signals it by adding 1 to the descriptor's counter.
  void* SRB_PostProc;
  uint8_t SRB_Rsvd2[20];
  uint8_t CDBByte[16];
  uint8_t SenseArea[SENSE_LEN + 2];
};
#pragma pack(pop)

static_assert(sizeof(SRB_ExecSCSICmd) == 72 + 2 * sizeof(void*));

// The library's entry points and their exported names.
using GetASPI32SupportInfoEntry = uint32_t (*)();
using SendASPI32CommandEntry = uint32_t (*)(void* requestBlock);
inline constexpr char GetASPI32SupportInfoName[] = "GetASPI32SupportInfo";
inline constexpr char SendASPI32CommandName[] = "SendASPI32Command";

// The library as the program names it; the platform layer maps the name to
// the system's own form.
inline constexpr char AspiLibraryName[] = "wnaspi32.dll";

}  // namespace tarnwick::aspi
