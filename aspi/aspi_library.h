// The Linux ASPI library's state behind its entry points: a table rebuilt while commands run.
#pragma once

#include <cstdint>
#include <shared_mutex>
#include <string>

#include "aspi/device_table.h"
#include "aspi/pass_through.h"

namespace tarnwick::aspi {

// GetASPI32SupportInfo's result for a table with `adapterCount` adapters.
uint32_t SupportInfoResult(uint32_t adapterCount);

// The library's state behind the two entry points: the device table, rebuilt
// on one thread while commands run on another. Commands share the table;
// a rebuild swaps it whole, so a command sees the old table or the new one,
// and old descriptors close only once no command uses them.
class AspiLibrary {
 public:
  // Scans `sysfsFolder` and opens nodes in `devFolder`; commands run
  // through `runner`, which must outlive the object.
  AspiLibrary(std::string sysfsFolder, std::string devFolder, PassThrough& runner);
  AspiLibrary(const AspiLibrary&) = delete;
  AspiLibrary& operator=(const AspiLibrary&) = delete;

  // GetASPI32SupportInfo: rebuilds the table and closes the old one's
  // descriptors.
  uint32_t SupportInfo();
  // SendASPI32Command. Before the first SupportInfo the table is empty.
  uint32_t Send(void* block);

 private:
  const std::string sysfsRoot;
  const std::string devRoot;
  PassThrough& passThrough;
  std::shared_mutex tableLock;
  DeviceTable table;
};

}  // namespace tarnwick::aspi
