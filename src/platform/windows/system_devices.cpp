// The system's devices on Windows: a device path opens with CreateFileW, and
// a direct pass-through request is one DeviceIoControl call.
#include "platform/device_handle.h"

#include <windows.h>

#include <cstdint>
#include <cstring>

#include "platform/windows/wide_path.h"

namespace tarnwick {
namespace {

DWORD SystemAccess(uint32_t access) {
  DWORD system = 0;
  if ((access & kDeviceRead) != 0) {
    system |= GENERIC_READ;
  }
  if ((access & kDeviceWrite) != 0) {
    system |= GENERIC_WRITE;
  }
  return system;
}

DWORD SystemShareMode(uint32_t shareMode) {
  return (shareMode & kDeviceShareRead) != 0 ? FILE_SHARE_READ : 0;
}

class WindowsDevices final : public DeviceBackend {
 public:
  int64_t Open(const char* path, uint32_t access, uint32_t shareMode) override {
    char checked[256];
    // The names that Linux takes as /dev/NAME: one device of the device
    // namespace, never a path to a file elsewhere.
    if (!LinuxDevicePath(path, checked, sizeof checked) || std::strchr(path + 4, '\\') != nullptr) {
      return -1;
    }
    HANDLE device = CreateFileW(WidePath(path).c_str(), SystemAccess(access),
                                SystemShareMode(shareMode), nullptr, OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE) {
      return -1;
    }
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(device));
  }

  bool PassThrough(int64_t handle, SCSI_PASS_THROUGH_DIRECT& request) override {
    if (request.CdbLength == 0 || request.CdbLength > sizeof request.Cdb ||
        (request.DataTransferLength != 0 && request.DataBuffer == nullptr) ||
        request.Length != sizeof request || request.SenseInfoLength != 0) {
      return false;
    }
    // The record goes in and comes back whole; no sense bytes are asked for,
    // so nothing is written past it.
    DWORD returned = 0;
    const BOOL done = DeviceIoControl(reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle)),
                                      IOCTL_SCSI_PASS_THROUGH_DIRECT, &request, sizeof request,
                                      &request, sizeof request, &returned, nullptr);
    return done != 0;
  }

  void Close(int64_t handle) override {
    CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle)));
  }
};

}  // namespace

DeviceBackend& SystemDevices() {
  static WindowsDevices devices;
  return devices;
}

}  // namespace tarnwick
