// Opening the srN block node of an optical drive, on which SG_IO maps the caller's buffer.
#pragma once

#include <string>

#include "aspi/unique_fd.h"

namespace tarnwick::aspi {

// Opens the block node (`devRoot`/srN) of the optical drive whose sysfs
// device folder is `deviceFolder`: the only entry of its "block" folder. SG_IO
// there maps the caller's buffer instead of copying it through the sg
// driver's own.
//
// The caller holds the drive's sg node open, so that `deviceFolder` keeps
// describing that drive. The descriptor is kept only when its device number
// is the one that sysfs gives for the drive's block device, read with the
// node open: an open disk keeps its number, so a match means the descriptor
// reaches this drive's disk and no other. Not open when the drive has no
// single "srN" entry, the node does not open or the numbers differ.
UniqueFd OpenBlockNode(const std::string& deviceFolder, const std::string& devRoot);

}  // namespace tarnwick::aspi
