// Finds the optical drives in sysfs that have a SCSI generic node, each with its node held open.
#include "aspi/sysfs_scan.h"

#include <utility>

#include "aspi/block_node.h"
#include "aspi/file_access.h"

namespace tarnwick::aspi {
namespace {

bool IsOpticalDrive(const std::string& deviceFolder) {
  std::string text;
  uint32_t type;
  return ReadSmallFile(deviceFolder + "/type", text) && ParseDeviceType(text, type) &&
         type == OpticalDeviceType;
}

// The address is the name of the only entry in the device's scsi_device folder.
bool ReadScsiAddress(const std::string& deviceFolder, KernelScsiAddress& address) {
  std::vector<std::string> names;
  return ListFolder(deviceFolder + "/scsi_device", names) && names.size() == 1 &&
         ParseScsiAddress(names.front(), address);
}

}  // namespace

std::vector<OpticalDrive> FindOpticalDrives(const std::string& sysfsRoot,
                                            const std::string& devRoot) {
  std::vector<OpticalDrive> drives;
  const std::string classFolder = sysfsRoot + "/class/scsi_generic";
  std::vector<std::string> names;
  if (!ListFolder(classFolder, names)) {
    return drives;
  }
  for (const std::string& name : names) {
    uint32_t number;
    // The name also becomes a path in `devRoot`: only "sgN" is taken.
    if (!ParseSgName(name, number)) {
      continue;
    }
    const std::string deviceFolder = classFolder + "/" + name + "/device";
    if (!IsOpticalDrive(deviceFolder)) {
      continue;
    }
    UniqueFd genericNode = OpenCommandNode(devRoot + "/" + name);
    if (!genericNode.IsOpen()) {
      continue;
    }
    // Looked at with the sg node held: the kernel keeps a node's number
    // taken while it is open, so sysfs now describes the device that the
    // descriptor reaches, even if the drive went and another device came.
    KernelScsiAddress address;
    if (!IsOpticalDrive(deviceFolder) || !ReadScsiAddress(deviceFolder, address)) {
      continue;
    }
    // The block node pins the drive by itself; the sg node then closes.
    UniqueFd blockNode = OpenBlockNode(deviceFolder, devRoot);
    UniqueFd& node = blockNode.IsOpen() ? blockNode : genericNode;
    drives.push_back(OpticalDrive{number, address, std::move(node)});
  }
  return drives;
}

}  // namespace tarnwick::aspi
