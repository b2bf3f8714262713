// The Linux ASPI library's file access: small sysfs files read whole, folders listed, nodes opened.
#pragma once

#include <string>
#include <vector>

#include "aspi/unique_fd.h"

namespace tarnwick::aspi {

// Reads a small file whole, as sysfs attributes are; false when it cannot be
// read or holds more than a page.
bool ReadSmallFile(const std::string& path, std::string& text);

// The names in a folder, without "." and ".."; false when it cannot be read.
bool ListFolder(const std::string& path, std::vector<std::string>& names);

// Opens a drive's SCSI generic or block node for commands, without waiting
// (a drive without a disc still opens) and without handing it to child
// programs. Read-write, or read-only where that is refused: SG_IO still
// passes reading commands on a read-only descriptor. Not open on failure.
UniqueFd OpenCommandNode(const std::string& path);

}  // namespace tarnwick::aspi
