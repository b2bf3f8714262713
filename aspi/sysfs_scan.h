// The scan of sysfs for optical drives with SCSI generic nodes: what it finds and where it looks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "aspi/sysfs_text.h"
#include "aspi/unique_fd.h"

namespace tarnwick::aspi {

// Where the entry points look: the kernel's sysfs and its device nodes.
inline constexpr char SystemSysfsRoot[] = "/sys";
inline constexpr char SystemDevRoot[] = "/dev";

// SPC's peripheral device type of CD and DVD drives.
inline constexpr uint32_t OpticalDeviceType = 5;

// An optical drive that the kernel offers through a SCSI generic node, with
// the node that its commands run on held open.
struct OpticalDrive {
  uint32_t sgNumber = 0;
  KernelScsiAddress address;
  // The drive's block node when OpenBlockNode gives it, else its sg node.
  UniqueFd node;
};

// Every optical drive listed in `sysfsRoot`/class/scsi_generic, its node
// opened in `devRoot`, in the order that the folder lists them. Entries
// that are missing, malformed or whose sg node cannot be opened are left out;
// other device types are never opened.
std::vector<OpticalDrive> FindOpticalDrives(const std::string& sysfsRoot,
                                            const std::string& devRoot);

}  // namespace tarnwick::aspi
