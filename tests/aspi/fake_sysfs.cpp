#include "fake_sysfs.h"

#include <filesystem>
#include <system_error>

namespace tarnwick::test {
namespace {

bool MakeFolder(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  return !error;
}

}  // namespace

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

bool FakeSysfs::Remove(const std::string& name) {
  std::error_code entryError;
  std::error_code nodeError;
  std::filesystem::remove_all(sysRoot + "/class/scsi_generic/" + name, entryError);
  std::filesystem::remove(NodePath(name), nodeError);
  return !entryError && !nodeError;
}

}  // namespace tarnwick::test
