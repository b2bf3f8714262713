// Builds a fake sysfs tree and /dev of SCSI generic and block nodes in a test's folder.
#include "fake_sysfs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace tarnwick::test {
namespace {

bool MakeFolder(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  return !error;
}

// True when `path` opens for reading but not for reading and writing.
bool RefusesReadWrite(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR);
  if (fd >= 0) {
    close(fd);
    return false;
  }
  fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    return false;
  }
  close(fd);
  return true;
}

}  // namespace

bool MakeReadOnlyNode(const std::string& path) {
  // File modes do not stop root from writing, so a successful chmod proves nothing until an actual
  // open has been refused.
  if (chmod(path.c_str(), 0444) == 0 && RefusesReadWrite(path)) {
    return true;
  }
  constexpr char ShowOnlyAttribute[] = "/sys/kernel/uevent_seqnum";
  // The old file has to go first, since symlink fails on a path that exists.
  return unlink(path.c_str()) == 0 && symlink(ShowOnlyAttribute, path.c_str()) == 0 &&
         RefusesReadWrite(path);
}

FakeSysfs::FakeSysfs() : sysRoot(dir.File("sys")), devRoot(dir.File("dev")) {
  MakeFolder(sysRoot + "/class/scsi_generic");
  MakeFolder(devRoot);
}

bool FakeSysfs::Add(const FakeNode& node) {
  const std::string device = sysRoot + "/class/scsi_generic/" + node.name + "/device";
  if (!MakeFolder(device)) {
    return false;
  }
  if (node.type && !WriteFile(device + "/type", *node.type)) {
    return false;
  }
  if (node.addresses) {
    if (!MakeFolder(device + "/scsi_device")) {
      return false;
    }
    for (const std::string& address : *node.addresses) {
      if (!MakeFolder(device + "/scsi_device/" + address)) {
        return false;
      }
    }
  }
  return !node.devNode || WriteFile(NodePath(node.name), node.name);
}

bool FakeSysfs::AddDrive(const std::string& name, const std::string& address) {
  return Add(FakeNode{name, "5\n", std::vector<std::string>{address}, true});
}

bool FakeSysfs::AddBlock(const std::string& name, const std::string& block) {
  // The node comes first because DeviceNumber below calls stat on it.
  if (!WriteFile(NodePath(block), block)) {
    return false;
  }
  const std::string number = DeviceNumber(block);
  const std::string folder = BlockFolder(name) + "/" + block;
  return !number.empty() && MakeFolder(folder) && WriteFile(folder + "/dev", number + "\n");
}

std::string FakeSysfs::DeviceNumber(const std::string& name) const {
  struct stat status;
  if (stat(NodePath(name).c_str(), &status) != 0) {
    return std::string();
  }
  return std::to_string(major(status.st_rdev)) + ":" + std::to_string(minor(status.st_rdev));
}

bool FakeSysfs::Remove(const std::string& name) {
  std::error_code entryError;
  std::error_code nodeError;
  std::filesystem::remove_all(sysRoot + "/class/scsi_generic/" + name, entryError);
  // Both removals are tried before either error is looked at. A path that is already gone is not
  // an error, so removing twice succeeds.
  std::filesystem::remove(NodePath(name), nodeError);
  return !entryError && !nodeError;
}

}  // namespace tarnwick::test
