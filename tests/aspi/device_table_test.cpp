// The ASPI device table: optical drives only, adapters by host and channel, broken entries.
#include "aspi/device_table.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "fake_sysfs.h"
#include "table_rows.h"

namespace tarnwick {
namespace {

using aspi::BuildDeviceTable;
using aspi::DeviceTable;
using test::FakeNode;
using test::FakeSysfs;
using test::NodeContent;
using test::TableRow;

DeviceTable Build(const FakeSysfs& tree) {
  return BuildDeviceTable(tree.SysRoot(), tree.DevRoot());
}

TEST(DeviceTable, OffersOnlyOpticalDrives) {
  struct Case {
    const char* type;
    bool offered;
  };
  // Type 5 is the SCSI device type of CD and DVD drives. Write-once and optical memory devices are
  // optical too, but they have types of their own and are not offered.
  const Case cases[] = {
      {"5\n", true},    // CD/DVD
      {"5", true},      // without the newline
      {"0\n", false},   // disk
      {"1\n", false},   // tape
      {"4\n", false},   // write-once
      {"7\n", false},   // optical memory
      {"8\n", false},   // changer
      {"13\n", false},  // enclosure
      {"14\n", false},  // simplified disk
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    FakeSysfs tree;
    ASSERT_TRUE(tree.Add(FakeNode{"sg0", c.type, std::vector<std::string>{"0:0:0:0"}, true}));
    const DeviceTable table = Build(tree);
    // A device that is not offered must leave no trace: neither a row nor an adapter number.
    EXPECT_EQ(table.AdapterCount(), c.offered ? 1u : 0u);
    const std::vector<TableRow> offered = {{0, 0, 0, 0}};
    EXPECT_EQ(test::Rows(table), c.offered ? offered : std::vector<TableRow>());
  }
}

TEST(DeviceTable, NumbersAdaptersByHostThenChannel) {
  // Names, creation order and addresses all disagree on the order; disks on
  // their own host, and next to a drive, take no adapter number.
  const std::vector<FakeNode> nodes = {
      {"sg10", "5\n", std::vector<std::string>{"3:0:0:0"}, true},
      {"sg2", "5\n", std::vector<std::string>{"0:1:2:0"}, true},
      {"sg3", "0\n", std::vector<std::string>{"1:0:0:0"}, true},
      {"sg0", "5\n", std::vector<std::string>{"0:0:1:0"}, true},
      {"sg7", "5\n", std::vector<std::string>{"0:0:0:0"}, true},
      {"sg4", "0\n", std::vector<std::string>{"0:0:5:0"}, true},
      {"sg1", "5\n", std::vector<std::string>{"7:2:0:1"}, true},
  };
  // The pairs with a drive, in order, are 0:0, 0:1, 3:0 and 7:2, which become adapters 0 to 3.
  // Both sg7 and sg0 sit on 0:0 and share adapter 0. Host 1 has only a disk, so 3:0 follows
  // directly as adapter 2.
  const std::vector<TableRow> expected = {
      {0, 0, 0, 7}, {0, 1, 0, 0}, {1, 2, 0, 2}, {2, 0, 0, 10}, {3, 0, 1, 1}};
  // Building the same tree in both orders shows that the numbering does not follow the order in
  // which the entries were made.
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "created in reverse" : "created in order");
    FakeSysfs tree;
    for (size_t i = 0; i < nodes.size(); ++i) {
      ASSERT_TRUE(tree.Add(nodes[reversed ? nodes.size() - 1 - i : i]));
    }
    const DeviceTable table = Build(tree);
    EXPECT_EQ(table.AdapterCount(), 4u);
    EXPECT_EQ(test::Rows(table), expected);
  }
}

TEST(DeviceTable, KeepsKernelTargetsAndLunsOnOneAdapter) {
  FakeSysfs tree;
  ASSERT_TRUE(tree.AddDrive("sg5", "1:0:3:1"));
  ASSERT_TRUE(tree.AddDrive("sg6", "1:0:0:0"));
  ASSERT_TRUE(tree.AddDrive("sg4", "1:0:3:0"));
  // 255 is the largest target and lun that fit the request's byte-wide fields; the next test has
  // 256 refused.
  ASSERT_TRUE(tree.AddDrive("sg9", "1:0:255:255"));
  const DeviceTable table = Build(tree);
  EXPECT_EQ(table.AdapterCount(), 1u);
  // Within an adapter the rows go by target, then lun, and not by sg number: sg6 at target 0 comes
  // before sg4 at target 3.
  EXPECT_EQ(test::Rows(table),
            (std::vector<TableRow>{{0, 0, 0, 6}, {0, 3, 0, 4}, {0, 3, 1, 5}, {0, 255, 255, 9}}));
  ASSERT_NE(table.Find(0, 3, 1), nullptr);
  EXPECT_EQ(table.Find(0, 3, 1)->sgNumber, 5u);
  // Targets 1 and 2 are gaps that are not closed up, so looking one up finds nothing; the same
  // holds for an adapter past the last.
  EXPECT_EQ(table.Find(0, 1, 0), nullptr);
  EXPECT_EQ(table.Find(1, 0, 0), nullptr);
}

TEST(DeviceTable, SkipsBrokenEntriesAndKeepsTheRest) {
  using Addresses = std::vector<std::string>;
  struct Case {
    const char* what;
    FakeNode node;
  };
  // Each node has one fault and would otherwise be a good drive. The large numbers catch a parser
  // that wraps: 4294967301 is 2^32 + 5 and would read as type 5 in 32 bits, and
  // 18446744073709551616 is 2^64 and would read as lun 0 in 64 bits.
  const Case cases[] = {
      {"no type file", {"sg0", std::nullopt, Addresses{"0:0:0:0"}, true}},
      {"empty type", {"sg0", "", Addresses{"0:0:0:0"}, true}},
      {"type in words", {"sg0", "cdrom\n", Addresses{"0:0:0:0"}, true}},
      {"signed type", {"sg0", "+5\n", Addresses{"0:0:0:0"}, true}},
      {"type with a space", {"sg0", "5 \n", Addresses{"0:0:0:0"}, true}},
      {"two newlines", {"sg0", "5\n\n", Addresses{"0:0:0:0"}, true}},
      {"type that wraps to 5", {"sg0", "4294967301\n", Addresses{"0:0:0:0"}, true}},
      {"no scsi_device folder", {"sg0", "5\n", std::nullopt, true}},
      {"empty scsi_device folder", {"sg0", "5\n", Addresses{}, true}},
      {"two addresses", {"sg0", "5\n", Addresses{"0:0:0:0", "0:0:1:0"}, true}},
      {"three fields", {"sg0", "5\n", Addresses{"0:0:0"}, true}},
      {"five fields", {"sg0", "5\n", Addresses{"0:0:0:0:0"}, true}},
      {"empty field", {"sg0", "5\n", Addresses{"0::0:0"}, true}},
      {"letters", {"sg0", "5\n", Addresses{"a:0:0:0"}, true}},
      {"target beyond a byte", {"sg0", "5\n", Addresses{"0:0:256:0"}, true}},
      {"lun beyond a byte", {"sg0", "5\n", Addresses{"0:0:0:256"}, true}},
      {"lun that wraps to 0", {"sg0", "5\n", Addresses{"0:0:0:18446744073709551616"}, true}},
      {"host beyond 32 bits", {"sg0", "5\n", Addresses{"4294967296:0:0:0"}, true}},
      {"no device node", {"sg0", "5\n", Addresses{"0:0:0:0"}, false}},
      {"name without number", {"sg", "5\n", Addresses{"0:0:0:0"}, true}},
      {"name with letters", {"sg0a", "5\n", Addresses{"0:0:0:0"}, true}},
      {"other name", {"tape0", "5\n", Addresses{"0:0:0:0"}, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSysfs tree;
    ASSERT_TRUE(tree.Add(c.node));
    // The good drive sits on a later host than the broken one. It gets adapter 0 only if the
    // broken entry took no number.
    ASSERT_TRUE(tree.AddDrive("sg1", "4:0:0:0"));
    const DeviceTable table = Build(tree);
    EXPECT_EQ(table.AdapterCount(), 1u);
    EXPECT_EQ(test::Rows(table), (std::vector<TableRow>{{0, 0, 0, 1}}));
  }
}

TEST(DeviceTable, SharedAddressKeepsLowestNodeNumber) {
  FakeSysfs tree;
  ASSERT_TRUE(tree.AddDrive("sg12", "0:0:0:0"));
  // The lower number is added second, and "sg12" sorts before "sg3" as text, so only comparing the
  // numbers as numbers keeps sg3.
  ASSERT_TRUE(tree.AddDrive("sg3", "0:0:0:0"));
  const DeviceTable table = Build(tree);
  EXPECT_EQ(test::Rows(table), (std::vector<TableRow>{{0, 0, 0, 3}}));
  // The row and its descriptor must come from the same node.
  EXPECT_EQ(NodeContent(table.Entries().front().node.Get()), "sg3");
}

TEST(DeviceTable, NoDrivesMeansNoAdapters) {
  FakeSysfs empty;
  FakeSysfs disksOnly;
  ASSERT_TRUE(disksOnly.Add(FakeNode{"sg0", "0\n", std::vector<std::string>{"0:0:0:0"}, true}));
  // A sysfs folder that does not exist gives the same empty table as one without drives, not an
  // error.
  const std::pair<const char*, DeviceTable> tables[] = {
      {"empty tree", Build(empty)},
      {"disks only", Build(disksOnly)},
      {"no sysfs", BuildDeviceTable(empty.SysRoot() + "/missing", empty.DevRoot())},
  };
  for (const auto& [what, table] : tables) {
    SCOPED_TRACE(what);
    EXPECT_EQ(table.AdapterCount(), 0u);
    EXPECT_TRUE(table.Entries().empty());
    EXPECT_EQ(table.Find(0, 0, 0), nullptr);
  }
}

TEST(DeviceTable, HoldsEachNodeOpenUntilReplaced) {
  FakeSysfs tree;
  ASSERT_TRUE(tree.AddDrive("sg4", "0:0:0:0"));
  ASSERT_TRUE(tree.AddDrive("sg9", "0:0:1:0"));
  DeviceTable table = Build(tree);
  ASSERT_EQ(table.Entries().size(), 2u);
  std::vector<int> fds;
  for (const aspi::DeviceEntry& entry : table.Entries()) {
    // Only the bare numbers are copied; the table still owns the descriptors and closes them.
    fds.push_back(entry.node.Get());
    EXPECT_EQ(fcntl(entry.node.Get(), F_GETFL) & (O_ACCMODE | O_NONBLOCK), O_RDWR | O_NONBLOCK);
    EXPECT_EQ(fcntl(entry.node.Get(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  }
  // The descriptors, not the names, reach the devices.
  ASSERT_TRUE(tree.Remove("sg4"));
  ASSERT_TRUE(tree.Remove("sg9"));
  // The nodes' names are gone, but an open descriptor keeps its file readable.
  EXPECT_EQ(NodeContent(fds[0]), "sg4");
  EXPECT_EQ(NodeContent(fds[1]), "sg9");

  // The new table is complete before the assignment closes the old descriptors, so the scan cannot
  // have been given the same numbers again. That makes the check below a fair one.
  table = Build(tree);
  EXPECT_TRUE(table.Entries().empty());
  for (const int fd : fds) {
    // Cleared so that the EBADF checked below comes from this fcntl call and not from an earlier
    // failure.
    errno = 0;
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
  }
}

TEST(DeviceTable, OpensRefusedNodeReadOnly) {
  FakeSysfs tree;
  ASSERT_TRUE(tree.AddDrive("sg0", "0:0:0:0"));
  if (!test::MakeReadOnlyNode(tree.NodePath("sg0"))) {
    GTEST_SKIP() << "no way to make a node that refuses read-write opening here";
  }
  const DeviceTable table = Build(tree);
  ASSERT_EQ(test::Rows(table), (std::vector<TableRow>{{0, 0, 0, 0}}));
  // The drive stays listed with a read-only descriptor rather than being dropped.
  EXPECT_EQ(fcntl(table.Entries().front().node.Get(), F_GETFL) & O_ACCMODE, O_RDONLY);
}

TEST(DeviceTable, AtMost255Adapters) {
  // One drive on each of 300 hosts, listed from the highest.
  std::vector<aspi::OpticalDrive> drives;
  // The test comes before the decrement, so the body sees 299 down to 0 and the unsigned counter
  // ends the loop without wrapping inside it.
  for (uint32_t host = 300; host-- > 0;) {
    drives.push_back(aspi::OpticalDrive{host, aspi::KernelScsiAddress{host, 0, 0, 0}, {}});
  }
  // The table is built straight from a list with empty nodes, so 300 drives need neither a tree
  // nor open files.
  const DeviceTable table(std::move(drives));
  EXPECT_EQ(table.AdapterCount(), 255u);
  ASSERT_EQ(table.Entries().size(), 255u);
  // Hosts 0 to 254 are kept although they were listed last, so the limit is applied after sorting;
  // hosts 255 to 299 are dropped.
  EXPECT_EQ(test::Rows(table).back(), (TableRow{254, 0, 0, 254}));
}

}  // namespace
}  // namespace tarnwick
