// The system's devices on Linux: a device path names a node in /dev, and a
// direct pass-through request runs as one SG_IO command.
#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/device_handle.h"

namespace tarnwick {
namespace {

// The oldest SG_IO interface version that carries sg_io_hdr.
constexpr int kMinimumSgVersion = 30000;
// A driver status that only says sense bytes came back; the SCSI status
// reports that error.
constexpr unsigned kDriverSense = 0x08;

bool ToSgDirection(const SCSI_PASS_THROUGH_DIRECT& request, int* direction) {
  if (request.DataTransferLength == 0) {
    *direction = SG_DXFER_NONE;
    return true;
  }
  switch (request.DataIn) {
    case SCSI_IOCTL_DATA_IN:
      *direction = SG_DXFER_FROM_DEV;
      return true;
    case SCSI_IOCTL_DATA_OUT:
      *direction = SG_DXFER_TO_DEV;
      return true;
    default:
      return false;  // data without a direction cannot be carried
  }
}

class LinuxDevices final : public DeviceBackend {
 public:
  int64_t Open(const char* path, uint32_t access, uint32_t /*shareMode*/) override {
    char linuxPath[256];
    if (!LinuxDevicePath(path, linuxPath, sizeof linuxPath) || (access & kDeviceRead) == 0) {
      return -1;
    }
    // No media is no reason to refuse the drive; its reads fail instead.
    constexpr int kCommonFlags = O_NONBLOCK | O_CLOEXEC;
    int descriptor = -1;
    if ((access & kDeviceWrite) != 0) {
      descriptor = open(linuxPath, O_RDWR | kCommonFlags);
      // Optical device nodes are often read-only for users; reading commands
      // pass through a read-only descriptor all the same.
      if (descriptor < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        descriptor = open(linuxPath, O_RDONLY | kCommonFlags);
      }
    } else {
      descriptor = open(linuxPath, O_RDONLY | kCommonFlags);
    }
    if (descriptor < 0) {
      return -1;
    }
    int version = 0;
    if (ioctl(descriptor, SG_GET_VERSION_NUM, &version) != 0 || version < kMinimumSgVersion) {
      close(descriptor);
      return -1;  // not a device that takes SCSI commands
    }
    return descriptor;
  }

  bool PassThrough(int64_t handle, SCSI_PASS_THROUGH_DIRECT& request) override {
    int direction = SG_DXFER_NONE;
    if (request.CdbLength == 0 || request.CdbLength > sizeof request.Cdb ||
        (request.DataTransferLength != 0 && request.DataBuffer == nullptr) ||
        !ToSgDirection(request, &direction)) {
      return false;
    }
    unsigned char sense[32] = {};
    sg_io_hdr_t command{};
    command.interface_id = 'S';
    command.dxfer_direction = direction;
    command.cmd_len = request.CdbLength;
    command.cmdp = request.Cdb;
    command.dxfer_len = request.DataTransferLength;
    command.dxferp = request.DataBuffer;
    command.mx_sb_len = sizeof sense;
    command.sbp = sense;
    constexpr uint32_t kLongestTimeOut = UINT32_MAX / 1000;
    command.timeout = std::min(request.TimeOutValue, kLongestTimeOut) * 1000;
    int result;
    do {
      result = ioctl(static_cast<int>(handle), SG_IO, &command);
    } while (result != 0 && errno == EINTR);
    if (result != 0 || command.host_status != 0 || (command.driver_status & ~kDriverSense) != 0) {
      return false;
    }
    request.ScsiStatus = command.status;
    request.SenseInfoLength = 0;
    const int moved = static_cast<int>(command.dxfer_len) - std::max(command.resid, 0);
    request.DataTransferLength = static_cast<uint32_t>(std::max(moved, 0));
    return true;
  }

  void Close(int64_t handle) override { close(static_cast<int>(handle)); }
};

}  // namespace

DeviceBackend& SystemDevices() {
  static LinuxDevices devices;
  return devices;
}

}  // namespace tarnwick
