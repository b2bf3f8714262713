// A fake ASPI library: the drives of FakeAspi() behind the two entry points.
// Built twice, once without SendASPI32Command, to stand for a library that
// lacks an entry point.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "fakes/completions.h"
#include "fakes/fake_aspi_control.h"
#include "fakes/post_event.h"

namespace {

using tarnwick::test::CompleteLater;
using tarnwick::test::EndCompletions;
using tarnwick::test::FakeAspi;
using namespace tarnwick::aspi;

// Marked maybe_unused because the build without SendASPI32Command leaves it without a caller.
[[maybe_unused]] void SignalEvent(const SRB_ExecSCSICmd& request) {
  if ((request.SRB_Flags & SRB_EVENT_NOTIFY) != 0 && request.SRB_PostProc != nullptr) {
    tarnwick::PostEvent(request.SRB_PostProc);
  }
}

// Runs the command on its drive and returns its status.
[[maybe_unused]] uint8_t Execute(SRB_ExecSCSICmd& request) {
  auto& state = FakeAspi();
  // The lock is held for the whole command. std::mutex is not recursive, so callers must have
  // released it before they come here.
  const std::lock_guard<std::mutex> guard(state.mutex);
  if (request.SRB_HaId >= state.adapterCount) {
    return SS_INVALID_HA;
  }
  for (const auto& device : state.devices) {
    if (device.adapter != request.SRB_HaId || device.target != request.SRB_Target ||
        device.lun != request.SRB_Lun) {
      continue;
    }
    // Only READ(10) is overridden; an INQUIRY to the same drive is still served.
    if (request.CDBByte[0] == 0x28 && state.readStatus != 0) {
      return state.readStatus;
    }
    uint32_t moved = 0;
    const uint8_t status = device.disc.Execute(request.CDBByte, request.SRB_CDBLen,
                                               request.SRB_BufPointer, request.SRB_BufLen, &moved);
    // The drive's own status goes into the block, while the return value is the ASPI status: CHECK
    // CONDITION becomes SS_ERR.
    request.SRB_TargStat = status;
    return status == tarnwick::test::kStatusGood ? SS_COMP : SS_ERR;
  }
  return SS_NO_DEVICE;
}

__attribute__((constructor)) void Loaded() {
  const std::lock_guard<std::mutex> guard(FakeAspi().mutex);
  ++FakeAspi().loadedCopies;
}

__attribute__((destructor)) void Unloaded() {
  // No thread may run this library's code after it is gone.
  EndCompletions(true);
  // Taken only after EndCompletions, because a completion still running needs this mutex in
  // Execute.
  const std::lock_guard<std::mutex> guard(FakeAspi().mutex);
  --FakeAspi().loadedCopies;
}

}  // namespace

extern "C" uint32_t GetASPI32SupportInfo() {
  auto& state = FakeAspi();
  const std::lock_guard<std::mutex> guard(state.mutex);
  ++state.supportInfoCalls;
  // The status sits in the second byte and the adapter count in the lowest: status 0x01 with 2
  // adapters gives 0x0102.
  return uint32_t{state.supportStatus} << 8 | state.adapterCount;
}

#ifndef FAKE_ASPI_WITHOUT_COMMAND
extern "C" uint32_t SendASPI32Command(void* block) {
  EndCompletions(false);
  auto& request = *static_cast<SRB_ExecSCSICmd*>(block);
  auto& state = FakeAspi();
  bool later;
  {
    // The inner scope frees the mutex before Execute takes it again.
    const std::lock_guard<std::mutex> guard(state.mutex);
    state.requests.push_back(
        {request.SRB_Cmd, request.SRB_HaId, request.SRB_Flags, request.SRB_Target, request.SRB_Lun,
         request.SRB_SenseLen, request.SRB_BufLen, request.SRB_BufPointer != nullptr,
         request.SRB_PostProc != nullptr,
         std::vector<uint8_t>(request.CDBByte, request.CDBByte + request.SRB_CDBLen)});
    later = state.completeLater;
  }
  if (!later) {
    request.SRB_Status = Execute(request);
    return request.SRB_Status;
  }
  // Set before the completion is handed over, or it could overwrite the final status.
  request.SRB_Status = SS_PENDING;
  // The block is captured by reference, so it and its data buffer must live until the command has
  // ended.
  CompleteLater([&request] {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The status is stored before the event is signalled, so that a woken waiter finds the final
    // one.
    request.SRB_Status = Execute(request);
    SignalEvent(request);
  });
  return SS_PENDING;
}
#endif
