// Numbers the scanned optical drives into ASPI adapters, targets and LUNs, and finds them.
#include "aspi/device_table.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace tarnwick::aspi {
namespace {

constexpr uint64_t MaxByte = 0xFF;

// A tuple of references, to be used only while `drive` lives. sgNumber comes last, so that of two
// equal addresses the lower number sorts first and is the one kept.
auto SortKey(const OpticalDrive& drive) {
  const KernelScsiAddress& a = drive.address;
  return std::tie(a.host, a.channel, a.target, a.lun, drive.sgNumber);
}

bool SameAdapter(const KernelScsiAddress& a, const KernelScsiAddress& b) {
  return a.host == b.host && a.channel == b.channel;
}

bool SameAddress(const KernelScsiAddress& a, const KernelScsiAddress& b) {
  return SameAdapter(a, b) && a.target == b.target && a.lun == b.lun;
}

}  // namespace

DeviceTable::DeviceTable(std::vector<OpticalDrive> drives) {
  std::sort(drives.begin(), drives.end(),
            [](const OpticalDrive& a, const OpticalDrive& b) { return SortKey(a) < SortKey(b); });
  entries.reserve(drives.size());
  const KernelScsiAddress* lastTaken = nullptr;
  for (OpticalDrive& drive : drives) {
    const KernelScsiAddress& address = drive.address;
    // Tested before the adapter is counted, so a host and channel with only such drives take up no
    // number.
    if (address.target > MaxByte || address.lun > MaxByte) {
      continue;
    }
    if (lastTaken != nullptr && SameAddress(*lastTaken, address)) {
      continue;
    }
    if (lastTaken == nullptr || !SameAdapter(*lastTaken, address)) {
      if (adapterCount == MaxAdapters) {
        break;
      }
      ++adapterCount;
    }
    // The count already includes this drive's adapter, hence the minus 1: pairs (0,0), (2,0),
    // (2,0) with different targets become adapters 0, 1, 1.
    entries.push_back(
        DeviceEntry{static_cast<uint8_t>(adapterCount - 1), static_cast<uint8_t>(address.target),
                    static_cast<uint8_t>(address.lun), drive.sgNumber, std::move(drive.node)});
    // Stays valid because `drives` is not resized in the loop, and the move above empties only the
    // node, not the address.
    lastTaken = &address;
  }
}

const DeviceEntry* DeviceTable::Find(uint8_t adapter, uint8_t target, uint8_t lun) const {
  for (const DeviceEntry& entry : entries) {
    if (entry.adapter == adapter && entry.target == target && entry.lun == lun) {
      return &entry;
    }
  }
  return nullptr;
}

DeviceTable BuildDeviceTable(const std::string& sysfsRoot, const std::string& devRoot) {
  return DeviceTable(FindOpticalDrives(sysfsRoot, devRoot));
}

}  // namespace tarnwick::aspi
