// The disc in a drive read through SCSI pass-through: the "Spti Drive" text made a device path.
#include "sources/spti_drive_source.h"

#include <cstdio>
#include <cstring>

namespace tarnwick {

bool FormSptiDevicePath(const char* text, char (&path)[SptiPathCapacity]) {
  std::memset(path, 0, sizeof path);
  if (text == nullptr) {
    return false;
  }
  // A text too long for the path is refused: a cut name could be another
  // device.
  const int written = std::snprintf(path, sizeof path, "\\\\.\\%s", text);
  // The path holds 31 characters besides the terminating zero, so after the four-character prefix
  // the text may have at most 27.
  if (written < 0 || written >= SptiPathCapacity) {
    std::memset(path, 0, sizeof path);
    return false;
  }
  if (path[written - 1] == '\\') {
    path[written - 1] = '\0';
  }
  return true;
}

// The base is constructed before device, so its constructor may keep this reference but not use
// the object.
SptiDriveSource::SptiDriveSource(DeviceBackend& backend)
    : DriveSource(device, SCSI_IOCTL_DATA_IN), device(backend) {}

// Closing happens here because device is already destroyed when the base destructor runs.
SptiDriveSource::~SptiDriveSource() {
  Close();
  device.Close();
}

bool SptiDriveSource::Open(const char* text) {
  if (isOpen) {
    return true;
  }
  char path[SptiPathCapacity];
  if (!FormSptiDevicePath(text, path)) {
    return false;
  }
  isOpen = device.Open(path);
  return isOpen;
}

void SptiDriveSource::ReleaseTransport() {
  device.Close();
}

}  // namespace tarnwick
