// The fake device backend: every path opens the one fake drive, which records what it is sent.
#include "fakes/fake_devices.h"

namespace tarnwick::test {

// Acts as a device backend whose handles are just rising numbers: whichever one a command names,
// the same in-memory disc executes it. Calls are recorded under the mutex, and the accessors
// return copies. The disc and the answer mode are read outside it, so set them before sending
// commands.
int64_t FakeDevices::Open(const char* path, uint32_t access, uint32_t shareMode) {
  const std::lock_guard<std::mutex> guard(mutex);
  opens.push_back({path, access, shareMode});
  if (refuseOpen) {
    return -1;
  }
  ++openHandles;
  return nextHandle++;
}

bool FakeDevices::PassThrough(int64_t, SCSI_PASS_THROUGH_DIRECT& request) {
  {
    const std::lock_guard<std::mutex> guard(mutex);
    // Copied before the command runs, because the status and transfer length are overwritten below
    // in the same request.
    requests.push_back(
        {request, std::vector<uint8_t>(request.Cdb, request.Cdb + request.CdbLength)});
  }
  if (answer == Answer::CallFails) {
    return false;
  }
  uint32_t moved = 0;
  const uint8_t status =
      disc.Execute(request.Cdb, request.CdbLength, static_cast<uint8_t*>(request.DataBuffer),
                   request.DataTransferLength, &moved);
  request.ScsiStatus = answer == Answer::BadStatus ? kStatusCheckCondition : status;
  // A short transfer of 2048 bytes reports 2047; zero stays zero, since subtracting would wrap.
  request.DataTransferLength = answer == Answer::ShortTransfer && moved > 0 ? moved - 1 : moved;
  return true;
}

void FakeDevices::Close(int64_t) {
  const std::lock_guard<std::mutex> guard(mutex);
  --openHandles;
}

std::vector<FakeDevices::Opened> FakeDevices::Opens() {
  const std::lock_guard<std::mutex> guard(mutex);
  return opens;
}

std::vector<FakeDevices::Request> FakeDevices::Requests() {
  const std::lock_guard<std::mutex> guard(mutex);
  return requests;
}

int FakeDevices::OpenHandles() {
  const std::lock_guard<std::mutex> guard(mutex);
  return openHandles;
}

}  // namespace tarnwick::test
