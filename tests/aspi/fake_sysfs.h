// FakeSysfs: a fake sysfs tree and /dev in a test's folder, for the ASPI library's scans.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tarnwick::test {

// One class/scsi_generic entry of a fake sysfs tree.
struct FakeNode {
  std::string name;
  // The device's type attribute as written; none leaves the file out.
  std::optional<std::string> type = "5\n";
  // The entries of the device's scsi_device folder; none leaves the folder out.
  std::optional<std::vector<std::string>> addresses = std::vector<std::string>{"0:0:0:0"};
  // Whether the node exists in the fake /dev; it holds the node's name.
  bool devNode = true;
};

// Turns a fake node into one that refuses read-write opening: a read-only
// file, or where file modes do not bind (root), a link to a sysfs attribute
// that cannot be written. False when neither works here.
bool MakeReadOnlyNode(const std::string& path);

// A fake sysfs and /dev in a fresh temp folder, laid out as the kernel's:
// <sys>/class/scsi_generic/<name>/device/{type,scsi_device/<H:C:T:L>,
// block/<srN>/dev} and <dev>/<name>, with regular files standing in for the
// nodes.
class FakeSysfs {
 public:
  FakeSysfs();

  const std::string& SysRoot() const { return sysRoot; }
  const std::string& DevRoot() const { return devRoot; }
  std::string NodePath(const std::string& name) const { return devRoot + "/" + name; }

  // False when a file or folder could not be made.
  bool Add(const FakeNode& node);
  // An optical drive at `address` with its node.
  bool AddDrive(const std::string& name, const std::string& address);
  // Gives sg node `name`'s device the block device `block`: an entry in its
  // block folder whose dev attribute holds the device number of the node
  // <dev>/<block> (which holds `block`), as the kernel's does.
  bool AddBlock(const std::string& name, const std::string& block);
  // The device number "MAJOR:MINOR" of the node file <dev>/<name>; empty
  // when it cannot be had.
  std::string DeviceNumber(const std::string& name) const;
  // The block folder of sg node `name`'s device.
  std::string BlockFolder(const std::string& name) const {
    return sysRoot + "/class/scsi_generic/" + name + "/device/block";
  }
  // Takes a node's sysfs entry and its /dev node away.
  bool Remove(const std::string& name);

 private:
  TempDir dir;
  std::string sysRoot;
  std::string devRoot;
};

}  // namespace tarnwick::test
