// AspiBus: the ASPI library as a SCSI transport, with the devices a scan found.
#pragma once

#include <cstdint>

#include "platform/dynamic_library.h"
#include "sources/aspi_interface.h"
#include "sources/scsi_command.h"

namespace tarnwick {

// One device found by a scan.
struct AspiDeviceEntry {
  // Vendor (8), product (16) and revision (4) as bytes 8 to 35 of the
  // device's inquiry data give them, then zeros.
  char identification[32] = {};
  uint8_t hostAdapter = 0;
  uint8_t target = 0;
  uint8_t unit = 0;
};

// The ASPI library, bound at run time, with the devices found on it.
class AspiBus final : public ScsiTransport {
 public:
  static constexpr int32_t DeviceTableSize = 8;
  static constexpr int32_t TargetsPerAdapter = 8;

  AspiBus() = default;
  ~AspiBus();
  AspiBus(const AspiBus&) = delete;
  AspiBus& operator=(const AspiBus&) = delete;

  // Binds the library, scans for devices and selects the one at this
  // address (the first found when none matches). True also when bound.
  bool Open(uint8_t adapter, uint8_t target, uint8_t unit);
  // Unbinds the library; always true. The device table stays as it is.
  bool Close();
  bool IsLoaded() const { return loaded; }
  // Fills the device table: the device count, or -1 when not bound. Stops
  // once the table is full.
  int32_t ScanDevices();
  // On the selected device.
  bool ExecuteCommand(const ScsiCommand& command) override;
  bool ExecuteCommandAt(uint8_t adapter, uint8_t target, uint8_t unit, const ScsiCommand& command);

  int32_t AdapterCount() const { return adapterCount; }
  int32_t DeviceCount() const { return deviceCount; }
  int32_t SelectedDevice() const { return selectedDevice; }
  const AspiDeviceEntry& Device(int32_t index) const { return devices[index]; }

 private:
  void Unbind();

  bool loaded = false;
  DynamicLibrary library;
  int32_t adapterCount = 0;
  int32_t deviceCount = 0;
  AspiDeviceEntry devices[DeviceTableSize];
  int32_t selectedDevice = 0;
  aspi::GetASPI32SupportInfoEntry supportInfo = nullptr;
  aspi::SendASPI32CommandEntry sendCommand = nullptr;
};

}  // namespace tarnwick
