// The ASPI library bound at run time: its device scan and the SCSI commands run through it.
#include "sources/aspi_bus.h"

#include <cstring>

#include "platform/event.h"

namespace tarnwick {
namespace {

constexpr uint8_t kInquiry = 0x12;
constexpr uint8_t kInquiryLength = 100;
// Vendor, product and revision: bytes 8 to 35 of the standard inquiry data.
constexpr int kIdentificationStart = 8;
constexpr int kIdentificationLength = 28;

}  // namespace

AspiBus::~AspiBus() {
  Close();
}

bool AspiBus::Open(uint8_t adapter, uint8_t target, uint8_t unit) {
  if (loaded) {
    return true;
  }
  if (!library.Load(aspi::AspiLibraryName)) {
    return false;
  }
  supportInfo = library.Entry<aspi::GetASPI32SupportInfoEntry>(aspi::GetASPI32SupportInfoName);
  sendCommand = library.Entry<aspi::SendASPI32CommandEntry>(aspi::SendASPI32CommandName);
  // `loaded` is still false here, so Close would skip the library: each failing path has to unbind
  // it itself.
  if (supportInfo == nullptr || sendCommand == nullptr) {
    Unbind();
    return false;
  }
  const uint32_t support = supportInfo();
  // A result of 0x0102 splits into status 0x01, which is SS_COMP, and 2 adapters.
  const auto status = static_cast<uint8_t>(support >> 8);
  if (status != aspi::SS_COMP) {
    Unbind();
    return false;
  }
  adapterCount = static_cast<int32_t>(support & 0xFF);
  if (adapterCount == 0) {
    Unbind();
    return false;
  }
  // Set before the scan, because ScanDevices gives -1 while this is false.
  loaded = true;
  ScanDevices();
  selectedDevice = 0;
  // The scan records unit 0 only, so asking for another unit matches nothing and leaves the first
  // device selected.
  for (int32_t index = 0; index < deviceCount; ++index) {
    const AspiDeviceEntry& entry = devices[index];
    if (entry.hostAdapter == adapter && entry.target == target && entry.unit == unit) {
      selectedDevice = index;
    }
  }
  return true;
}

bool AspiBus::Close() {
  if (loaded) {
    Unbind();
    loaded = false;
  }
  return true;
}

// Clearing the pointers makes ExecuteCommandAt refuse instead of calling into a freed library.
// `loaded` is left to Close.
void AspiBus::Unbind() {
  library.Free();
  adapterCount = 0;
  supportInfo = nullptr;
  sendCommand = nullptr;
}

int32_t AspiBus::ScanDevices() {
  if (!loaded) {
    return -1;
  }
  for (AspiDeviceEntry& entry : devices) {
    entry = AspiDeviceEntry{};
  }
  int32_t count = 0;
  // The table has room for 8 devices: once it is full the scan stops, so the
  // devices kept are the first 8 in scan order.
  for (int32_t adapter = 0; adapter < adapterCount && count < DeviceTableSize; ++adapter) {
    for (int32_t target = 0; target < TargetsPerAdapter && count < DeviceTableSize; ++target) {
      uint8_t inquiry[kInquiryLength] = {};
      ScsiCommand command;
      command.cdb[0] = kInquiry;
      // Byte 4 of the 6-byte INQUIRY command is the allocation length, the most the device may
      // return.
      command.cdb[4] = kInquiryLength;
      command.cdbLength = 6;
      command.direction = aspi::SRB_DIR_IN;
      command.dataBuffer = inquiry;
      command.transferLength = kInquiryLength;
      if (!ExecuteCommandAt(static_cast<uint8_t>(adapter), static_cast<uint8_t>(target), 0,
                            command)) {
        // A target that does not answer leaves `count` alone, so the table has no gaps.
        continue;
      }
      AspiDeviceEntry& entry = devices[count];
      // Fills 28 of the 32 bytes; the 4 zeros left from the clearing above terminate the text.
      std::memcpy(entry.identification, inquiry + kIdentificationStart, kIdentificationLength);
      entry.hostAdapter = static_cast<uint8_t>(adapter);
      entry.target = static_cast<uint8_t>(target);
      entry.unit = 0;
      ++count;
    }
  }
  deviceCount = count;
  return count;
}

bool AspiBus::ExecuteCommand(const ScsiCommand& command) {
  const AspiDeviceEntry& entry = devices[selectedDevice];
  return ExecuteCommandAt(entry.hostAdapter, entry.target, entry.unit, command);
}

bool AspiBus::ExecuteCommandAt(uint8_t adapter, uint8_t target, uint8_t unit,
                               const ScsiCommand& command) {
  if (command.dataBuffer == nullptr || sendCommand == nullptr) {
    return false;
  }
  // CDBByte holds 16 bytes, so a longer length would overrun it.
  const uint8_t cdbLength = command.cdbLength > 16 ? 16 : command.cdbLength;
  Event done;
  if (!done.Create()) {
    return false;
  }
  if (!done.Reset()) {
    return false;
  }
  aspi::SRB_ExecSCSICmd request;
  std::memset(&request, 0, sizeof request);
  request.SRB_Cmd = aspi::SC_EXEC_SCSI_CMD;
  request.SRB_HaId = adapter;
  request.SRB_Flags = static_cast<uint8_t>(command.direction | aspi::SRB_EVENT_NOTIFY);
  request.SRB_Target = target;
  request.SRB_Lun = unit;
  request.SRB_BufLen = command.transferLength;
  request.SRB_BufPointer = command.dataBuffer;
  request.SRB_SenseLen = aspi::SENSE_LEN;
  request.SRB_CDBLen = cdbLength;
  request.SRB_PostProc = done.NativeHandle();
  std::memcpy(request.CDBByte, command.cdb, cdbLength);

  // The request and the event live in this call's frame, so it may not return while the library
  // still uses them.
  if (sendCommand(&request) == aspi::SS_PENDING) {
    // The library signals the event once the command has ended; reading the
    // status before that would race with it.
    done.Wait();
  }
  return request.SRB_Status == aspi::SS_COMP;
}

}  // namespace tarnwick
