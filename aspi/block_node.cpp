// Opens an optical drive's srN block node, kept only when its device number matches sysfs.
#include "aspi/block_node.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdint>
#include <vector>

#include "aspi/file_access.h"
#include "aspi/sysfs_text.h"

namespace tarnwick::aspi {
namespace {

bool ReadDeviceNumber(const std::string& path, dev_t& number) {
  std::string text;
  uint32_t major;
  uint32_t minor;
  if (!ReadSmallFile(path, text) || !ParseDeviceNumber(text, major, minor)) {
    return false;
  }
  number = makedev(major, minor);
  return true;
}

}  // namespace

UniqueFd OpenBlockNode(const std::string& deviceFolder, const std::string& devRoot) {
  const std::string blockFolder = deviceFolder + "/block";
  std::vector<std::string> names;
  uint32_t number;
  // The name also becomes a path in `devRoot`: only "srN" is taken.
  if (!ListFolder(blockFolder, names) || names.size() != 1 ||
      !ParseBlockName(names.front(), number)) {
    return UniqueFd();
  }
  const std::string& name = names.front();
  UniqueFd node = OpenCommandNode(devRoot + "/" + name);
  if (!node.IsOpen()) {
    return UniqueFd();
  }
  dev_t expected;
  struct stat status;
  // fstat asks the open descriptor, not the path, so a node replaced after the open cannot answer
  // for the one held.
  if (!ReadDeviceNumber(blockFolder + "/" + name + "/dev", expected) ||
      fstat(node.Get(), &status) != 0 || status.st_rdev != expected) {
    return UniqueFd();
  }
  return node;
}

}  // namespace tarnwick::aspi
