// Which node a drive's commands run on: its block node when that proves to be
// the drive's, else its sg node.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "aspi/device_table.h"
#include "aspi/dispatch.h"
#include "fake_drive.h"
#include "fake_sysfs.h"
#include "sources/aspi_interface.h"
#include "table_rows.h"

namespace tarnwick {
namespace {

using aspi::BuildDeviceTable;
using aspi::DeviceTable;
using test::FakeSysfs;
using test::NodeContent;
using test::TableRow;

DeviceTable Build(const FakeSysfs& tree) {
  return BuildDeviceTable(tree.SysRoot(), tree.DevRoot());
}

// What the only entry's descriptor reaches; "none" without exactly one entry.
std::string OnlyEntryNode(const DeviceTable& table) {
  // Cases that expect no drive compare against this word, so an empty table does not fail inside
  // the helper.
  if (table.Entries().size() != 1) {
    return "none";
  }
  EXPECT_EQ(test::Rows(table).front(), (TableRow{0, 0, 0, 0})) << "numbered by its sg node";
  // Reads through the held descriptor, so the answer is the file that was really opened, whatever
  // the row's number says.
  return NodeContent(table.Entries().front().node.Get());
}

std::string DevAttribute(const FakeSysfs& tree, const std::string& block) {
  return tree.BlockFolder("sg0") + "/" + block + "/dev";
}

bool Delete(const std::string& path) {
  // remove_all returns how many entries it removed. A path that was not there gives 0 and so
  // false, which stops a case whose setup did nothing from passing by accident.
  std::error_code error;
  return std::filesystem::remove_all(path, error) > 0 && !error;
}

TEST(BlockNode, UsedOnlyWhenTheDriveHasOneThatOpens) {
  struct Case {
    const char* what;
    // Run on a tree with the drive sg0 at 0:0:0:0.
    bool (*setUp)(FakeSysfs&);
    const char* node;
  };
  // Every case but the last keeps the drive: a missing, doubtful or unusable block node only means
  // falling back to sg0. Without the sg node the drive is not listed at all, even though its block
  // node is intact.
  const Case cases[] = {
      {"block node", [](FakeSysfs& t) { return t.AddBlock("sg0", "sr0"); }, "sr0"},
      {"block node of another number", [](FakeSysfs& t) { return t.AddBlock("sg0", "sr12"); },
       "sr12"},
      {"no block folder", [](FakeSysfs&) { return true; }, "sg0"},
      {"empty block folder",
       [](FakeSysfs& t) { return std::filesystem::create_directories(t.BlockFolder("sg0")); },
       "sg0"},
      {"two block entries",
       [](FakeSysfs& t) { return t.AddBlock("sg0", "sr0") && t.AddBlock("sg0", "sr1"); }, "sg0"},
      {"disk name", [](FakeSysfs& t) { return t.AddBlock("sg0", "sda"); }, "sg0"},
      {"name without number", [](FakeSysfs& t) { return t.AddBlock("sg0", "sr"); }, "sg0"},
      {"name with letters", [](FakeSysfs& t) { return t.AddBlock("sg0", "sr0a"); }, "sg0"},
      {"no block node",
       [](FakeSysfs& t) { return t.AddBlock("sg0", "sr0") && Delete(t.NodePath("sr0")); }, "sg0"},
      {"block node that does not open",
       [](FakeSysfs& t) {
         // A directory takes the node's place, so the name exists but cannot be opened for reading
         // and writing; finding the path is not enough to choose it.
         return t.AddBlock("sg0", "sr0") && Delete(t.NodePath("sr0")) &&
                std::filesystem::create_directory(t.NodePath("sr0"));
       },
       "sg0"},
      {"no dev attribute",
       [](FakeSysfs& t) { return t.AddBlock("sg0", "sr0") && Delete(DevAttribute(t, "sr0")); },
       "sg0"},
      {"no sg node",
       [](FakeSysfs& t) { return t.AddBlock("sg0", "sr0") && Delete(t.NodePath("sg0")); }, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSysfs tree;
    // The drive comes first because the setups work inside its sysfs folder.
    ASSERT_TRUE(tree.AddDrive("sg0", "0:0:0:0"));
    ASSERT_TRUE(c.setUp(tree));
    EXPECT_EQ(OnlyEntryNode(Build(tree)), c.node);
  }
}

TEST(BlockNode, UsedOnlyWhenItsDeviceNumberIsTheDrives) {
  struct Case {
    const char* what;
    // The dev attribute, from the node's own "MAJOR:MINOR".
    std::string (*text)(const std::string& number);
    const char* node;
  };
  // The text must be the node's number with at most one newline after it. For a node numbered
  // 11:0, "other major" writes 111:0 and "other minor" writes 11:01, while the cases from "two
  // newlines" to "with a space" hold the right digits in a form that is refused.
  const Case cases[] = {
      {"same number", [](const std::string& n) { return n + "\n"; }, "sr0"},
      {"same number without newline", [](const std::string& n) { return n; }, "sr0"},
      {"other major", [](const std::string& n) { return "1" + n + "\n"; }, "sg0"},
      {"other minor", [](const std::string& n) { return n + "1\n"; }, "sg0"},
      {"major only", [](const std::string& n) { return n.substr(0, n.find(':')) + "\n"; }, "sg0"},
      {"three fields", [](const std::string& n) { return n + ":0\n"; }, "sg0"},
      {"two newlines", [](const std::string& n) { return n + "\n\n"; }, "sg0"},
      {"signed", [](const std::string& n) { return "+" + n + "\n"; }, "sg0"},
      {"with a space", [](const std::string& n) { return n + " \n"; }, "sg0"},
      {"empty", [](const std::string&) { return std::string(); }, "sg0"},
      {"a name", [](const std::string&) { return std::string("sr0\n"); }, "sg0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSysfs tree;
    ASSERT_TRUE(tree.AddDrive("sg0", "0:0:0:0"));
    ASSERT_TRUE(tree.AddBlock("sg0", "sr0"));
    // The number is taken from the node at run time, as the fake node's real device number is not
    // a constant the test could spell out.
    const std::string number = tree.DeviceNumber("sr0");
    ASSERT_FALSE(number.empty());
    // Replaces the attribute after the block entry is in place, so the number is the one thing
    // that differs between the cases.
    ASSERT_TRUE(test::WriteFile(DevAttribute(tree, "sr0"), c.text(number)));
    EXPECT_EQ(OnlyEntryNode(Build(tree)), c.node);
  }
}

TEST(BlockNode, HeldOpenAndCarriesTheCommands) {
  FakeSysfs tree;
  ASSERT_TRUE(tree.AddDrive("sg0", "0:0:0:0"));
  ASSERT_TRUE(tree.AddBlock("sg0", "sr0"));
  ASSERT_TRUE(tree.AddDrive("sg1", "0:0:1:0"));
  const DeviceTable table = Build(tree);
  // The first row keeps sg number 0 although its descriptor is that of sr0: the block node changes
  // where commands go, not how the drive is numbered.
  ASSERT_EQ(test::Rows(table), (std::vector<TableRow>{{0, 0, 0, 0}, {0, 1, 0, 1}}));
  const int fd = table.Entries().front().node.Get();
  // Without O_NONBLOCK, Linux refuses to open an optical drive that has no disc in it, and the
  // drive would drop out of the table.
  EXPECT_EQ(fcntl(fd, F_GETFL) & (O_ACCMODE | O_NONBLOCK), O_RDWR | O_NONBLOCK);
  // Close-on-exec keeps a child program from inheriting the drive.
  EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);

  // The descriptor, not the name, reaches the drive.
  ASSERT_TRUE(tree.Remove("sg0"));
  ASSERT_TRUE(Delete(tree.NodePath("sr0")));
  // Both names now belong to a drive at another target, with other content in the node. Had the
  // table opened by name again, the command for target 0 would reach that content instead of the
  // "sr0" of the old file.
  ASSERT_TRUE(tree.AddDrive("sg0", "0:0:2:0"));
  ASSERT_TRUE(tree.AddBlock("sg0", "sr0"));
  ASSERT_TRUE(test::WriteFile(tree.NodePath("sr0"), "another drive's"));

  test::FakeDrive drive;
  // Target 0 goes through its block node; target 1 was added without one and so stays on sg1.
  for (const uint8_t target : {uint8_t{0}, uint8_t{1}}) {
    aspi::SRB_ExecSCSICmd srb{};
    srb.SRB_Cmd = aspi::SC_EXEC_SCSI_CMD;
    srb.SRB_Target = target;
    srb.SRB_CDBLen = 6;
    EXPECT_EQ(aspi::ExecuteRequest(table, &srb, drive), aspi::SS_COMP);
    EXPECT_EQ(drive.node, target == 0 ? "sr0" : "sg1");
  }
}

TEST(BlockNode, OpensRefusedNodeReadOnly) {
  FakeSysfs tree;
  ASSERT_TRUE(tree.AddDrive("sg0", "0:0:0:0"));
  ASSERT_TRUE(tree.AddBlock("sg0", "sr0"));
  const std::string path = tree.NodePath("sr0");
  // Whether a node can refuse read-write opening depends on the system and the user running the
  // test, as root is not held back by permission bits. The test is skipped where that cannot be
  // set up.
  if (!test::MakeReadOnlyNode(path)) {
    GTEST_SKIP() << "no way to make a node that refuses read-write opening here";
  }
  // The node may now be a link elsewhere: its number is the one to match.
  ASSERT_TRUE(test::WriteFile(DevAttribute(tree, "sr0"), tree.DeviceNumber("sr0") + "\n"));
  const DeviceTable table = Build(tree);
  ASSERT_EQ(table.Entries().size(), 1u);
  const int fd = table.Entries().front().node.Get();
  // A drive whose node refuses writing is kept with a read-only descriptor instead of falling back
  // to sg0.
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_ACCMODE, O_RDONLY);
  struct stat held;
  struct stat node;
  ASSERT_EQ(fstat(fd, &held), 0);
  ASSERT_EQ(stat(path.c_str(), &node), 0);
  // Device and inode together identify a file, so this holds even when the path is a link, which
  // stat follows just as open does.
  EXPECT_TRUE(held.st_dev == node.st_dev && held.st_ino == node.st_ino) << "not the block node";
}

}  // namespace
}  // namespace tarnwick
