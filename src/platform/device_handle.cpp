// DeviceHandle over its backend: a /dev name checked, opened, given pass-through requests.
#include "platform/device_handle.h"

#include <cstdio>
#include <cstring>

namespace tarnwick {

bool LinuxDevicePath(const char* devicePath, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) {
    return false;
  }
  buffer[0] = '\0';
  constexpr char kNamespace[] = "\\\\.\\";
  constexpr size_t kNamespaceLength = sizeof kNamespace - 1;
  if (devicePath == nullptr || std::strncmp(devicePath, kNamespace, kNamespaceLength) != 0) {
    return false;
  }
  // The name must stay a device in /dev: no folders, no way out of it.
  const char* name = devicePath + kNamespaceLength;
  if (*name == '\0' || std::strchr(name, '/') != nullptr || std::strcmp(name, ".") == 0 ||
      std::strcmp(name, "..") == 0) {
    return false;
  }
  const int written = std::snprintf(buffer, static_cast<size_t>(size), "/dev/%s", name);
  // snprintf returns the full length wanted: "/dev/sr0" gives 8, so a size of 8 lacks room for the
  // terminator and 9 fits.
  if (written <= 0 || written >= size) {
    buffer[0] = '\0';
    return false;
  }
  return true;
}

bool DeviceHandle::Open(const char* path, uint32_t access, uint32_t shareMode) {
  // Releases the old handle first, so a failed Open leaves none.
  Close();
  if (path == nullptr) {
    return false;
  }
  handle = backend.Open(path, access, shareMode);
  if (handle < 0) {
    handle = -1;
  }
  return handle >= 0;
}

bool DeviceHandle::PassThrough(SCSI_PASS_THROUGH_DIRECT& request) {
  return handle >= 0 && backend.PassThrough(handle, request);
}

void DeviceHandle::Close() {
  if (handle >= 0) {
    backend.Close(handle);
    handle = -1;
  }
}

}  // namespace tarnwick
