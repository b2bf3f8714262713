// What the two drive sources share: reads through the sector reader, closing, an unknown size.
#include "sources/drive_source.h"

namespace tarnwick {

bool DriveSource::Close() {
  if (isOpen) {
    isOpen = false;
    ReleaseTransport();
    reader.ReleaseBuffer();
  }
  return true;
}

int32_t DriveSource::GetSize() {
  return isOpen ? 0 : -1;
}

int32_t DriveSource::Read(void* buffer, int32_t offset, int32_t length) {
  if (!isOpen) {
    return -1;
  }
  return reader.Read(buffer, offset, length);
}

}  // namespace tarnwick
