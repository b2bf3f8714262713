// FakeDevices: a device backend whose one fake drive serves a disc and records the requests.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/fake_disc.h"
#include "platform/device_handle.h"

namespace tarnwick::test {

// Devices behind the device layer: every path opens the one fake drive,
// which serves `disc` and records what it was sent.
class FakeDevices final : public DeviceBackend {
 public:
  struct Opened {
    std::string path;
    uint32_t access;
    uint32_t shareMode;
  };
  // A copy of a request as it arrived, with the address of its data.
  struct Request {
    SCSI_PASS_THROUGH_DIRECT fields;
    std::vector<uint8_t> cdb;  // the first CdbLength bytes
  };
  // What the drive does with a command.
  enum class Answer { Serve, CallFails, BadStatus, ShortTransfer };

  int64_t Open(const char* path, uint32_t access, uint32_t shareMode) override;
  bool PassThrough(int64_t handle, SCSI_PASS_THROUGH_DIRECT& request) override;
  void Close(int64_t handle) override;

  std::vector<Opened> Opens();
  std::vector<Request> Requests();
  int OpenHandles();

  FakeDisc disc;
  bool refuseOpen = false;
  Answer answer = Answer::Serve;

 private:
  std::mutex mutex;
  std::vector<Opened> opens;
  std::vector<Request> requests;
  int openHandles = 0;
  int64_t nextHandle = 3;
};

}  // namespace tarnwick::test
