// SptiDriveSource: a disc in a drive read with READ(10) through SCSI pass-through.
#pragma once

#include <cstdint>

#include "platform/device_handle.h"
#include "sources/drive_source.h"
#include "sources/spti_device.h"

namespace tarnwick {

// Longest device path, terminating zero included.
inline constexpr int32_t SptiPathCapacity = 32;

// Forms the device path of a "Spti Drive" text: "\\.\" and the text, one
// trailing backslash removed. False (and `path` empty) when the text is
// missing or the path would not fit in SptiPathCapacity characters.
bool FormSptiDevicePath(const char* text, char (&path)[SptiPathCapacity]);

// A disc in a drive, read with READ(10) through SCSI pass-through.
class SptiDriveSource final : public DriveSource {
 public:
  explicit SptiDriveSource(DeviceBackend& backend = SystemDevices());
  ~SptiDriveSource() override;
  SptiDriveSource(const SptiDriveSource&) = delete;
  SptiDriveSource& operator=(const SptiDriveSource&) = delete;

  // `text` names the drive as "Spti Drive" holds it: "E:" or "E:\" on
  // Windows, "sr0" on Linux.
  bool Open(const char* text) override;

 private:
  void ReleaseTransport() override;

  SptiDevice device;
};

}  // namespace tarnwick
