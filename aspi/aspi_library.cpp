// The Linux ASPI library's state: the device table's rebuild and the commands run on it.
#include "aspi/aspi_library.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "aspi/dispatch.h"
#include "sources/aspi_interface.h"

namespace tarnwick::aspi {

uint32_t SupportInfoResult(uint32_t adapterCount) {
  if (adapterCount == 0) {
    return uint32_t{SS_NO_ADAPTERS} << 8;
  }
  return (uint32_t{SS_COMP} << 8) | std::min<uint32_t>(adapterCount, 0xFF);
}

AspiLibrary::AspiLibrary(std::string sysfsFolder, std::string devFolder, PassThrough& runner)
    : sysfsRoot(std::move(sysfsFolder)), devRoot(std::move(devFolder)), passThrough(runner) {}

uint32_t AspiLibrary::SupportInfo() {
  // Scanned without the lock, so that commands run on meanwhile.
  DeviceTable fresh = BuildDeviceTable(sysfsRoot, devRoot);
  const uint32_t adapterCount = fresh.AdapterCount();
  {
    const std::unique_lock lock(tableLock);
    std::swap(table, fresh);
  }
  // `fresh` holds the old table now; its descriptors close here.
  return SupportInfoResult(adapterCount);
}

uint32_t AspiLibrary::Send(void* block) {
  const std::shared_lock lock(tableLock);
  return ExecuteRequest(table, block, passThrough);
}

}  // namespace tarnwick::aspi
