// SptiDevice: a drive's device as a SCSI transport through direct pass-through.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/device_handle.h"
#include "sources/scsi_command.h"

namespace tarnwick {

// A drive opened for SCSI pass-through: each command is one direct
// pass-through request on the device.
class SptiDevice final : public ScsiTransport {
 public:
  explicit SptiDevice(DeviceBackend& backend = SystemDevices());
  ~SptiDevice();
  SptiDevice(const SptiDevice&) = delete;
  SptiDevice& operator=(const SptiDevice&) = delete;

  // `path` is a device path such as "\\.\E:"; true also when already open.
  bool Open(const char* path);
  // Always true.
  bool Close();
  bool IsOpen() const { return open; }
  // True only when the request went through, the device reported good
  // status, and the whole transfer length moved.
  bool ExecuteCommand(const ScsiCommand& command) override;

 private:
  bool open = false;
  DeviceHandle device;
  // Stands in for a data buffer that is not on a 4-byte boundary; grows to
  // the largest transfer seen and is kept for the device's life.
  std::unique_ptr<uint8_t[]> aligned;
  uint32_t alignedSize = 0;
};

}  // namespace tarnwick
