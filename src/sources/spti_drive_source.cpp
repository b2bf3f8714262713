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
  if (written < 0 || written >= SptiPathCapacity) {
    std::memset(path, 0, sizeof path);
    return false;
  }
  if (path[written - 1] == '\\') {
    path[written - 1] = '\0';
  }
  return true;
}

SptiDriveSource::SptiDriveSource(DeviceBackend& backend)
    : device(backend), reader(device, SCSI_IOCTL_DATA_IN) {}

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

bool SptiDriveSource::Close() {
  if (isOpen) {
    isOpen = false;
    device.Close();
    reader.ReleaseBuffer();
  }
  return true;
}

int32_t SptiDriveSource::GetSize() {
  return isOpen ? 0 : -1;
}

int32_t SptiDriveSource::Read(void* buffer, int32_t offset, int32_t length) {
  if (!isOpen) {
    return -1;
  }
  return reader.Read(buffer, offset, length);
}

}  // namespace tarnwick
