// The Linux ASPI library's state: support info, rescans, commands while another thread scans.
#include "aspi/aspi_library.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "fake_drive.h"
#include "fake_sysfs.h"
#include "sources/aspi_interface.h"

namespace tarnwick {
namespace {

using namespace aspi;
using test::FakeDrive;
using test::FakeNode;
using test::FakeSysfs;

// A TEST UNIT READY to an address.
SRB_ExecSCSICmd TestUnitReady(uint8_t adapter, uint8_t target, uint8_t lun) {
  // Zeroing the block also zeroes the command bytes, and operation code 0 with a length of six is
  // TEST UNIT READY, so no command byte is set below.
  SRB_ExecSCSICmd srb{};
  srb.SRB_Cmd = SC_EXEC_SCSI_CMD;
  srb.SRB_HaId = adapter;
  srb.SRB_Target = target;
  srb.SRB_Lun = lun;
  srb.SRB_SenseLen = SENSE_LEN;
  srb.SRB_CDBLen = 6;
  return srb;
}

// Descriptors open in this process.
int OpenDescriptorCount() {
  DIR* folder = opendir("/proc/self/fd");
  if (folder == nullptr) {
    return -1;
  }
  int count = 0;
  while (const dirent* entry = readdir(folder)) {
    count += entry->d_name[0] != '.' ? 1 : 0;
  }
  closedir(folder);
  return count - 1;  // the listing's own
}

TEST(AspiLibrary, SupportInfoFollowsTheDrivesPresent) {
  FakeSysfs tree;
  FakeDrive drive;
  AspiLibrary library(tree.SysRoot(), tree.DevRoot(), drive);
  SRB_ExecSCSICmd srb = TestUnitReady(0, 0, 0);
  EXPECT_EQ(library.Send(&srb), SS_INVALID_HA) << "before any scan";

  EXPECT_EQ(library.SupportInfo(), uint32_t{SS_NO_ADAPTERS} << 8);
  ASSERT_TRUE(tree.Add(FakeNode{"sg0", "0\n", std::vector<std::string>{"0:0:0:0"}, true}));
  EXPECT_EQ(library.SupportInfo(), uint32_t{SS_NO_ADAPTERS} << 8) << "a disk only";

  ASSERT_TRUE(tree.AddDrive("sg1", "5:0:0:0"));
  ASSERT_TRUE(tree.AddDrive("sg2", "5:1:0:0"));
  ASSERT_TRUE(tree.AddDrive("sg3", "6:0:0:0"));
  EXPECT_EQ(library.SupportInfo(), (uint32_t{SS_COMP} << 8) | 3);
  // Adapters are numbered by host and channel: 5:0 is 0, 5:1 is 1 and 6:0 is 2, so adapter 2 must
  // reach sg3.
  srb = TestUnitReady(2, 0, 0);
  EXPECT_EQ(library.Send(&srb), SS_COMP);
  EXPECT_EQ(drive.node, "sg3");

  // A drive on a lower host arrives: the next scan numbers it first.
  ASSERT_TRUE(tree.AddDrive("sg4", "1:0:0:0"));
  EXPECT_EQ(library.SupportInfo(), (uint32_t{SS_COMP} << 8) | 4);
  srb = TestUnitReady(0, 0, 0);
  EXPECT_EQ(library.Send(&srb), SS_COMP);
  EXPECT_EQ(drive.node, "sg4");

  for (const char* name : {"sg1", "sg2", "sg3", "sg4"}) {
    ASSERT_TRUE(tree.Remove(name));
  }
  EXPECT_EQ(library.SupportInfo(), uint32_t{SS_NO_ADAPTERS} << 8);
  // The request still names adapter 0, which reached sg4 a moment ago; the empty scan must have
  // taken that entry away.
  EXPECT_EQ(library.Send(&srb), SS_INVALID_HA);
}

TEST(AspiLibrary, ScansCloseTheDescriptorsTheyReplace) {
  // One descriptor per drive, whichever node it is.
  for (const bool withBlockNodes : {false, true}) {
    SCOPED_TRACE(withBlockNodes ? "block nodes" : "sg nodes only");
    FakeSysfs tree;
    ASSERT_TRUE(tree.AddDrive("sg0", "0:0:0:0"));
    ASSERT_TRUE(tree.AddDrive("sg1", "1:0:0:0"));
    if (withBlockNodes) {
      ASSERT_TRUE(tree.AddBlock("sg0", "sr0"));
      ASSERT_TRUE(tree.AddBlock("sg1", "sr1"));
    }
    FakeDrive drive;
    // Counted once the tree and the drive exist but before the library does, so that any
    // difference later belongs to the library.
    const int before = OpenDescriptorCount();
    ASSERT_GT(before, 0);
    {
      AspiLibrary library(tree.SysRoot(), tree.DevRoot(), drive);
      for (int scan = 0; scan < 4; ++scan) {
        library.SupportInfo();
        // A scan that kept the old table's descriptors would show here on the second round, with
        // four above the start instead of two.
        EXPECT_EQ(OpenDescriptorCount(), before + 2) << "scan " << scan;
      }
      SRB_ExecSCSICmd srb = TestUnitReady(1, 0, 0);
      EXPECT_EQ(library.Send(&srb), SS_COMP);
      EXPECT_EQ(drive.node, withBlockNodes ? "sr1" : "sg1");
      ASSERT_TRUE(tree.Remove("sg1"));
      library.SupportInfo();
      EXPECT_EQ(OpenDescriptorCount(), before + 1);
    }
    // The library has gone out of scope, so its last descriptor must be closed too.
    EXPECT_EQ(OpenDescriptorCount(), before);
  }
}

TEST(AspiLibrary, CommandsRunWhileAnotherThreadScans) {
  FakeSysfs tree;
  ASSERT_TRUE(tree.AddDrive("sg0", "0:0:0:0"));
  ASSERT_TRUE(tree.AddDrive("sg1", "0:0:1:0"));
  FakeDrive drive;
  AspiLibrary library(tree.SysRoot(), tree.DevRoot(), drive);
  // This first scan runs before the thread starts, so no command below can meet the state without
  // a table.
  ASSERT_EQ(library.SupportInfo(), (uint32_t{SS_COMP} << 8) | 1);

  // The drives stay, so every command must find its device, whichever
  // table it meets.
  std::thread scanner([&library] {
    for (int scan = 0; scan < 200; ++scan) {
      library.SupportInfo();
    }
  });
  int completed = 0;
  for (int command = 0; command < 2000; ++command) {
    SRB_ExecSCSICmd srb = TestUnitReady(0, static_cast<uint8_t>(command % 2), 0);
    // Failures are counted rather than asserted: an ASSERT would return with the thread still
    // joinable, and destroying it then ends the process. Only this thread sends commands, so the
    // recorded node is the one of the Send just before it.
    completed += library.Send(&srb) == SS_COMP && drive.node == (command % 2 ? "sg1" : "sg0");
  }
  scanner.join();
  EXPECT_EQ(completed, 2000);
}

}  // namespace
}  // namespace tarnwick
