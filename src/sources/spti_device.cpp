// A drive opened for SCSI pass-through, each command one direct pass-through request.
#include "sources/spti_device.h"

#include <cstring>
#include <new>

#include "platform/scsi_pass_through.h"

namespace tarnwick {
namespace {

// What the request names: the drive answers on its own device, so the
// address fields only need to be plausible.
constexpr uint8_t kTargetId = 1;
constexpr uint32_t kTimeOutSeconds = 2;
constexpr uint8_t kGood = 0x00;

}  // namespace

SptiDevice::SptiDevice(DeviceBackend& backend) : device(backend) {}

SptiDevice::~SptiDevice() {
  Close();
}

bool SptiDevice::Open(const char* path) {
  if (open) {
    return true;
  }
  // Shared for reading only: nobody writes to the disc while it is served.
  if (!device.Open(path, kDeviceRead | kDeviceWrite, kDeviceShareRead)) {
    return false;
  }
  open = true;
  return true;
}

bool SptiDevice::Close() {
  if (open) {
    device.Close();
    open = false;
  }
  return true;
}

bool SptiDevice::ExecuteCommand(const ScsiCommand& command) {
  if (command.dataBuffer == nullptr || !open) {
    return false;
  }
  const uint8_t cdbLength = command.cdbLength > 16 ? 16 : command.cdbLength;
  // Drivers want the data on a 4-byte boundary; an unaligned buffer is
  // stood in for by an aligned one of whole 4-byte words.
  const bool unaligned = reinterpret_cast<uintptr_t>(command.dataBuffer) % 4 != 0;
  uint8_t* data = command.dataBuffer;
  if (unaligned) {
    const uint32_t wordSize = (command.transferLength + 3u) & ~3u;
    if (wordSize < command.transferLength) {
      return false;
    }
    if (alignedSize < wordSize) {
      aligned.reset(new (std::nothrow) uint8_t[wordSize]);
      alignedSize = aligned ? wordSize : 0;
      if (!aligned) {
        return false;
      }
    }
    data = aligned.get();
  }

  alignas(8) uint8_t area[PassThroughAreaSize] = {};
  auto* request = new (area) SCSI_PASS_THROUGH_DIRECT{};
  request->Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
  request->PathId = 0;
  request->TargetId = kTargetId;
  request->Lun = 0;
  request->CdbLength = cdbLength;
  request->SenseInfoLength = 0;
  request->DataIn = command.direction;
  request->DataTransferLength = command.transferLength;
  request->TimeOutValue = kTimeOutSeconds;
  request->DataBuffer = data;
  request->SenseInfoOffset = PassThroughSenseOffset;
  std::memcpy(request->Cdb, command.cdb, cdbLength);

  // The call succeeding is not enough: a drive reports a failed read in its
  // status, and a short transfer leaves old bytes in the buffer.
  const bool done = device.PassThrough(*request) && request->ScsiStatus == kGood &&
                    request->DataTransferLength == command.transferLength;
  if (done && unaligned) {
    std::memcpy(command.dataBuffer, data, command.transferLength);
  }
  return done;
}

}  // namespace tarnwick
