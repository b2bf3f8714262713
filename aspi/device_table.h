// The devices the Linux ASPI library offers and their ASPI addresses (adapter, target, LUN).
#pragma once

// The devices that the library offers and their ASPI addresses.
//
// Numbering:
// - Host adapters are the distinct kernel (host, channel) pairs that carry at
//   least one offered optical drive, in ascending order (host, then channel),
//   numbered from 0. At most 255 adapters: drives beyond them are left out,
//   so the count always fits the low byte of GetASPI32SupportInfo's result.
// - Target id and LUN are the kernel's own; a drive whose target or LUN does
//   not fit a byte is left out.
// - Entries are in ascending (adapter, target, LUN) order. Where two nodes
//   claim one kernel address, the one with the lower sg number is kept.
// Only optical drives (peripheral device type 5) are ever in the table, so a
// wrong address cannot reach a hard disk.
//
// Nodes: an entry's commands run on the drive's block node (/dev/srN, named
// by the sg device's block folder) when it opens and its device number is the
// one that sysfs gives for the drive's disk, since SG_IO there maps the
// caller's buffer instead of copying through the sg driver's own; otherwise
// on the drive's sg node (/dev/sgN). Either is opened read-write, or
// read-only where that is refused.

#include <cstdint>
#include <string>
#include <vector>

#include "aspi/sysfs_scan.h"
#include "aspi/unique_fd.h"

namespace tarnwick::aspi {

inline constexpr uint32_t MaxAdapters = 255;

struct DeviceEntry {
  uint8_t adapter = 0;
  uint8_t target = 0;
  uint8_t lun = 0;
  uint32_t sgNumber = 0;
  // The block or sg node, held while the entry is in the table: a
  // renumbering of the nodes cannot send the entry's requests elsewhere.
  UniqueFd node;
};

class DeviceTable {
 public:
  DeviceTable() = default;
  // Numbers the drives as described above; drives left out are closed.
  explicit DeviceTable(std::vector<OpticalDrive> drives);

  uint32_t AdapterCount() const { return adapterCount; }
  const std::vector<DeviceEntry>& Entries() const { return entries; }
  // The entry at this address, or none.
  const DeviceEntry* Find(uint8_t adapter, uint8_t target, uint8_t lun) const;

 private:
  std::vector<DeviceEntry> entries;
  uint32_t adapterCount = 0;
};

// The table of the optical drives that `sysfsRoot` lists, with their nodes
// opened in `devRoot`.
DeviceTable BuildDeviceTable(const std::string& sysfsRoot, const std::string& devRoot);

}  // namespace tarnwick::aspi
