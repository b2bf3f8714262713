#pragma once

#include <cstdint>

#include "platform/device_handle.h"
#include "sources/image_source.h"
#include "sources/scsi_sector_reader.h"
#include "sources/spti_device.h"

namespace tarnwick {

// Longest device path, terminating zero included.
inline constexpr int32_t SptiPathCapacity = 32;

// Forms the device path of a "Spti Drive" text: "\\.\" and the text, one
// trailing backslash removed. False (and `path` empty) when the text is
// missing or the path would not fit in SptiPathCapacity characters.
bool FormSptiDevicePath(const char* text, char (&path)[SptiPathCapacity]);

// A disc in a drive, read with READ(10) through SCSI pass-through. The source
// does not know the disc's size: GetSize is 0 while open.
class SptiDriveSource final : public ImageSource {
 public:
  explicit SptiDriveSource(DeviceBackend& backend = SystemDevices());
  ~SptiDriveSource() override;
  SptiDriveSource(const SptiDriveSource&) = delete;
  SptiDriveSource& operator=(const SptiDriveSource&) = delete;

  // `text` names the drive as "Spti Drive" holds it: "E:" or "E:\" on
  // Windows, "sr0" on Linux.
  bool Open(const char* text) override;
  bool Close() override;
  int32_t GetSize() override;
  int32_t Read(void* buffer, int32_t offset, int32_t length) override;

 private:
  SptiDevice device;
  ScsiSectorReader reader;
};

}  // namespace tarnwick
