// A device opened for SCSI pass-through, over the system's devices or a test's fake backend.
#pragma once

#include <cstdint>

#include "platform/scsi_pass_through.h"

namespace tarnwick {

// Access and sharing of a device opened for pass-through, as flags of our
// own: each backend maps them to its system's values.
inline constexpr uint32_t kDeviceRead = 1u << 0;
inline constexpr uint32_t kDeviceWrite = 1u << 1;
// Others may open the device for reading while it is open.
inline constexpr uint32_t kDeviceShareRead = 1u << 0;

// What a device handle reaches: the system's devices or, in tests, a fake.
// Handles are small non-negative numbers; -1 means none.
class DeviceBackend {
 public:
  // Opens the device at `path`, a device path such as "\\.\sr0"; -1 when it
  // cannot be opened.
  virtual int64_t Open(const char* path, uint32_t access, uint32_t shareMode) = 0;
  // Runs one direct pass-through request and returns when it has ended:
  // false when the request could not be carried out at all. The request's
  // ScsiStatus and DataTransferLength tell the rest.
  virtual bool PassThrough(int64_t handle, SCSI_PASS_THROUGH_DIRECT& request) = 0;
  virtual void Close(int64_t handle) = 0;

 protected:
  DeviceBackend() = default;
  ~DeviceBackend() = default;
};

// The system's devices. On Linux the device namespace "\\.\NAME" is
// "/dev/NAME"; a device that refuses to be opened for writing is opened for
// reading alone, and a device counts as opened only when it takes SCSI
// pass-through (SG_IO).
DeviceBackend& SystemDevices();

// The Linux path of a device path: "\\.\NAME" gives "/dev/NAME". False for
// other paths, for a NAME that is empty, holds a '/' or is "." or "..", and
// when the result does not fit. Exposed for tests.
bool LinuxDevicePath(const char* devicePath, char* buffer, int size);

// One open device.
class DeviceHandle {
 public:
  explicit DeviceHandle(DeviceBackend& devices) : backend(devices) {}
  ~DeviceHandle() { Close(); }
  DeviceHandle(const DeviceHandle&) = delete;
  DeviceHandle& operator=(const DeviceHandle&) = delete;

  bool Open(const char* path, uint32_t access, uint32_t shareMode);
  bool IsOpen() const { return handle >= 0; }
  bool PassThrough(SCSI_PASS_THROUGH_DIRECT& request);
  void Close();

 private:
  DeviceBackend& backend;
  int64_t handle = -1;
};

}  // namespace tarnwick
