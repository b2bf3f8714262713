// The fake ASPI library's state, in a library of its own that outlives every load of the fake.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "fakes/fake_disc.h"
#include "sources/aspi_interface.h"

namespace tarnwick::test {

// The state of the fake ASPI library. It lives in a library of its own that
// the test and the fake both link, so that it outlives every load and unload
// of the fake.

struct FakeAspiDevice {
  uint8_t adapter = 0;
  uint8_t target = 0;
  uint8_t lun = 0;
  FakeDisc disc;
};

// A request block as it arrived.
struct FakeAspiRequest {
  uint8_t command = 0;
  uint8_t adapter = 0;
  uint8_t flags = 0;
  uint8_t target = 0;
  uint8_t lun = 0;
  uint8_t senseLength = 0;
  uint32_t bufferLength = 0;
  bool hasBuffer = false;
  bool hasEvent = false;
  std::vector<uint8_t> cdb;  // the first SRB_CDBLen bytes
};

struct FakeAspiState {
  std::mutex mutex;
  // What GetASPI32SupportInfo reports.
  uint8_t supportStatus = aspi::SS_COMP;
  uint8_t adapterCount = 1;
  // Targets that answer; every other address fails with SS_NO_DEVICE.
  std::vector<FakeAspiDevice> devices;
  // Answer SS_PENDING and end the command from another thread a little
  // later, signalling the event then. A command that ends at once signals
  // no event, so that a wait for it would never return.
  bool completeLater = false;
  // Status of every READ(10), instead of serving it; 0 serves.
  uint8_t readStatus = 0;

  std::vector<FakeAspiRequest> requests;
  int loadedCopies = 0;  // fake libraries loaded now
  int supportInfoCalls = 0;

  void Reset();
};

FakeAspiState& FakeAspi();

}  // namespace tarnwick::test
