// The fake ASPI library's shared state and its reset.
#include "fakes/fake_aspi_control.h"

namespace tarnwick::test {

void FakeAspiState::Reset() {
  const std::lock_guard<std::mutex> guard(mutex);
  supportStatus = aspi::SS_COMP;
  adapterCount = 1;
  devices.clear();
  completeLater = false;
  readStatus = 0;
  requests.clear();
  supportInfoCalls = 0;
}

FakeAspiState& FakeAspi() {
  static FakeAspiState state;
  return state;
}

}  // namespace tarnwick::test
