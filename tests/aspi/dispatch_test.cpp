// SendASPI32Command's dispatch: bad blocks and addresses refused, commands run, status set.
#include "aspi/dispatch.h"

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "aspi/device_table.h"
#include "aspi/unique_fd.h"
#include "fake_drive.h"
#include "fake_sysfs.h"
#include "sources/aspi_interface.h"

namespace tarnwick {
namespace {

using namespace aspi;
using test::FakeDrive;
using test::FakeSysfs;

constexpr uint8_t InquiryLength = 36;
// Differs from zero, from FakeDrive::DataByte (0x5A) and from the sense bytes used below (0x70 to
// 0x8F), so a byte that nobody wrote can be told from one that was cleared or filled.
constexpr uint8_t Untouched = 0xAA;

// INQUIRY to an address, reading into `buffer`.
SRB_ExecSCSICmd Inquiry(uint8_t adapter, uint8_t target, uint8_t lun,
                        std::vector<uint8_t>& buffer) {
  // The returned block points into this vector, so the caller must keep it alive and must not
  // resize it until the request has run.
  buffer.assign(InquiryLength, Untouched);
  SRB_ExecSCSICmd srb{};
  srb.SRB_Cmd = SC_EXEC_SCSI_CMD;
  // A marker rather than a real result: a test that later reads the expected status knows that the
  // dispatcher wrote it.
  srb.SRB_Status = 0x77;
  srb.SRB_HaId = adapter;
  srb.SRB_Target = target;
  srb.SRB_Lun = lun;
  srb.SRB_Flags = SRB_DIR_IN;
  srb.SRB_BufLen = InquiryLength;
  srb.SRB_BufPointer = buffer.data();
  srb.SRB_SenseLen = SENSE_LEN;
  srb.SRB_CDBLen = 6;
  const uint8_t cdb[] = {0x12, 0, 0, 0, InquiryLength, 0};
  std::memcpy(srb.CDBByte, cdb, sizeof cdb);
  std::memset(srb.SenseArea, Untouched, sizeof srb.SenseArea);
  return srb;
}

// Three drives: sg0 and sg1 on adapter 0 (kernel 0:0), sg2 at LUN 3 on
// adapter 1 (kernel 2:0).
class Dispatch : public ::testing::Test {
 protected:
  // The drives must exist before the table is built from the tree. A failed ASSERT here makes
  // gtest skip the test body, so no test runs on a half-made table.
  void SetUp() override {
    ASSERT_TRUE(tree.AddDrive("sg0", "0:0:0:0"));
    ASSERT_TRUE(tree.AddDrive("sg1", "0:0:1:0"));
    ASSERT_TRUE(tree.AddDrive("sg2", "2:0:0:3"));
    table = BuildDeviceTable(tree.SysRoot(), tree.DevRoot());
    ASSERT_EQ(table.AdapterCount(), 2u);
  }

  // Takes the block by reference because the dispatcher writes status, adapter and target results
  // and sense into it, and the tests read them back from there.
  uint32_t Send(SRB_ExecSCSICmd& srb) { return ExecuteRequest(table, &srb, drive); }

  FakeSysfs tree;
  DeviceTable table;
  FakeDrive drive;
  std::vector<uint8_t> buffer;
};

TEST_F(Dispatch, NullBlockIsInvalid) {
  EXPECT_EQ(ExecuteRequest(table, nullptr, drive), SS_INVALID_SRB);
  EXPECT_EQ(drive.calls, 0);
}

TEST_F(Dispatch, OtherRequestsAreInvalidCommands) {
  // Only a header: the other kinds of block are not read beyond it.
  for (const uint8_t command : {SC_HA_INQUIRY, SC_GET_DEV_TYPE, uint8_t{3}, uint8_t{0xFF}}) {
    SCOPED_TRACE(static_cast<int>(command));
    // The vector is exactly eight bytes, and byte 3 asks for event notification. Code that went on
    // to look for the event of such a block would read past the allocation.
    std::vector<uint8_t> header = {command, 0x77, 0, SRB_EVENT_NOTIFY, 1, 2, 3, 4};
    std::vector<uint8_t> expected = header;
    // Only the status byte may change; the comparison below covers the other seven as well.
    expected[1] = SS_INVALID_CMD;
    EXPECT_EQ(ExecuteRequest(table, header.data(), drive), SS_INVALID_CMD);
    EXPECT_EQ(header, expected);
  }
  EXPECT_EQ(drive.calls, 0);
}

TEST_F(Dispatch, AddressesOutsideTheTableAreRefused) {
  struct Case {
    uint8_t adapter, target, lun, status;
  };
  // Kernel hosts 0 and 2 became adapters 0 and 1, so 2 is the first adapter number past the end.
  // The rest name an existing adapter with one part wrong: adapter 0 has targets 0 and 1 only, and
  // adapter 1 has its sole drive at target 0, LUN 3, so 1:0:0 and 1:1:3 both miss it.
  const Case cases[] = {
      {2, 0, 0, SS_INVALID_HA}, {255, 0, 0, SS_INVALID_HA}, {0, 2, 0, SS_NO_DEVICE},
      {0, 0, 1, SS_NO_DEVICE},  {1, 0, 0, SS_NO_DEVICE},    {1, 1, 3, SS_NO_DEVICE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << int{c.adapter} << ":" << int{c.target} << ":" << int{c.lun});
    SRB_ExecSCSICmd srb = Inquiry(c.adapter, c.target, c.lun, buffer);
    EXPECT_EQ(Send(srb), c.status);
    EXPECT_EQ(srb.SRB_Status, c.status);
  }
  // With no adapters at all, even address 0:0:0 fails on the adapter and not on the device.
  const DeviceTable empty;
  SRB_ExecSCSICmd srb = Inquiry(0, 0, 0, buffer);
  EXPECT_EQ(ExecuteRequest(empty, &srb, drive), SS_INVALID_HA);
  EXPECT_EQ(drive.calls, 0);
}

TEST_F(Dispatch, EachAddressReachesItsOwnNode) {
  struct Case {
    uint8_t adapter, target, lun;
    const char* node;
  };
  for (const Case& c : {Case{0, 0, 0, "sg0"}, Case{0, 1, 0, "sg1"}, Case{1, 0, 3, "sg2"}}) {
    SCOPED_TRACE(c.node);
    SRB_ExecSCSICmd srb = Inquiry(c.adapter, c.target, c.lun, buffer);
    EXPECT_EQ(Send(srb), SS_COMP);
    // Each fake node file holds its own name, and FakeDrive reads it through the descriptor it was
    // given. This shows which node was really reached: 1:0:3 must arrive at sg2, whose kernel
    // address is 2:0:0:3.
    EXPECT_EQ(drive.node, c.node);
  }
}

TEST_F(Dispatch, MalformedBlocksAreRefusedBeforeRunning) {
  struct Case {
    const char* what;
    void (*change)(SRB_ExecSCSICmd&);
  };
  // Each case spoils one field of an otherwise valid INQUIRY, so the refusal can only come from
  // that field. A CDB length of 17 is the first value beyond the 16 bytes that CDBByte holds, and
  // 255 is the largest the field can carry.
  const Case cases[] = {
      {"no CDB", [](SRB_ExecSCSICmd& srb) { srb.SRB_CDBLen = 0; }},
      {"CDB of 17 bytes", [](SRB_ExecSCSICmd& srb) { srb.SRB_CDBLen = 17; }},
      {"CDB of 255 bytes", [](SRB_ExecSCSICmd& srb) { srb.SRB_CDBLen = 255; }},
      {"length without buffer", [](SRB_ExecSCSICmd& srb) { srb.SRB_BufPointer = nullptr; }},
      {"both directions", [](SRB_ExecSCSICmd& srb) { srb.SRB_Flags = SRB_DIR_IN | SRB_DIR_OUT; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SRB_ExecSCSICmd srb = Inquiry(0, 0, 0, buffer);
    c.change(srb);
    EXPECT_EQ(Send(srb), SS_INVALID_SRB);
    EXPECT_EQ(srb.SRB_Status, SS_INVALID_SRB);
  }
  EXPECT_EQ(drive.calls, 0);
}

TEST_F(Dispatch, RequestCarriesTheCommandAndItsBuffer) {
  struct Case {
    const char* what;
    uint8_t flags;
    uint32_t length;
    bool withBuffer;
    int direction;
  };
  // A transfer needs both a direction flag and a nonzero length. Length 36 without a direction and
  // SRB_DIR_IN with length 0 both become SG_DXFER_NONE, and then the request must carry neither
  // length nor pointer, even though the block has a buffer. The event flag must not disturb the
  // direction.
  const Case cases[] = {
      {"read", SRB_DIR_IN, InquiryLength, true, SG_DXFER_FROM_DEV},
      {"read with event", SRB_DIR_IN | SRB_EVENT_NOTIFY, InquiryLength, true, SG_DXFER_FROM_DEV},
      {"write", SRB_DIR_OUT, InquiryLength, true, SG_DXFER_TO_DEV},
      {"no direction", 0, InquiryLength, true, SG_DXFER_NONE},
      {"read of nothing", SRB_DIR_IN, 0, true, SG_DXFER_NONE},
      {"nothing without buffer", 0, 0, false, SG_DXFER_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SRB_ExecSCSICmd srb = Inquiry(0, 0, 0, buffer);
    srb.SRB_Flags = c.flags;
    srb.SRB_BufLen = c.length;
    srb.SRB_BufPointer = c.withBuffer ? buffer.data() : nullptr;
    EXPECT_EQ(Send(srb), SS_COMP);
    const sg_io_hdr_t& request = drive.request;
    EXPECT_EQ(request.interface_id, 'S');
    EXPECT_EQ(request.dxfer_direction, c.direction);
    const bool moves = c.direction != SG_DXFER_NONE;
    EXPECT_EQ(request.dxfer_len, moves ? c.length : 0u);
    // Compares addresses, not contents: the drive must work directly on the caller's buffer.
    EXPECT_EQ(request.dxferp, moves ? buffer.data() : nullptr);
    EXPECT_EQ(drive.cdb, (std::vector<uint8_t>{0x12, 0, 0, 0, InquiryLength, 0}));
    EXPECT_GT(request.timeout, 0u);
  }
}

TEST_F(Dispatch, CdbOfAnyLengthUpTo16Passes) {
  for (const uint8_t length : {uint8_t{1}, uint8_t{10}, uint8_t{16}}) {
    SCOPED_TRACE(static_cast<int>(length));
    SRB_ExecSCSICmd srb = Inquiry(0, 0, 0, buffer);
    for (uint8_t i = 0; i < sizeof srb.CDBByte; ++i) {
      // The first byte is 0xC0 for every length, so the dispatcher has to take the length from
      // SRB_CDBLen and cannot derive it from the opcode. With length 10 the drive must see 0xC0 to
      // 0xC9.
      srb.CDBByte[i] = static_cast<uint8_t>(0xC0 + i);
    }
    srb.SRB_CDBLen = length;
    EXPECT_EQ(Send(srb), SS_COMP);
    EXPECT_EQ(drive.cdb, std::vector<uint8_t>(srb.CDBByte, srb.CDBByte + length));
  }
}

TEST_F(Dispatch, SenseGoesIntoTheSenseAreaUpToItsSize) {
  struct Case {
    uint8_t senseLength;
    size_t kept;
  };
  // Longer than any length kept below, so the limit in force is always the block's and never the
  // amount of sense on offer.
  std::vector<uint8_t> sense(32);
  for (size_t i = 0; i < sense.size(); ++i) {
    sense[i] = static_cast<uint8_t>(0x70 + i);
  }
  for (const bool driveSendsSense : {true, false}) {
    // The kept length is the smaller of SRB_SenseLen and the 16 bytes of SenseArea, so 200 becomes
    // 16. For length 4 with sense, the area must read 0x70 to 0x73 followed by untouched bytes;
    // without sense, four zeros followed by untouched bytes.
    for (const Case& c :
         {Case{SENSE_LEN, SENSE_LEN}, Case{0, 0}, Case{4, 4}, Case{16, 16}, Case{200, 16}}) {
      SCOPED_TRACE(::testing::Message() << "sense length " << int{c.senseLength}
                                        << (driveSendsSense ? " with sense" : " without"));
      drive.sense = driveSendsSense ? sense : std::vector<uint8_t>{};
      drive.status = driveSendsSense ? 0x02 : 0x00;
      SRB_ExecSCSICmd srb = Inquiry(0, 0, 0, buffer);
      srb.SRB_SenseLen = c.senseLength;
      // The returned status is ignored here because it differs between the two rounds: status 0x02
      // is a check condition and ends in an error.
      Send(srb);
      EXPECT_EQ(drive.request.mx_sb_len, c.kept);
      EXPECT_EQ(drive.request.sbp, srb.SenseArea);
      // Within the length: the drive's sense, or cleared; beyond: untouched.
      std::vector<uint8_t> expected(sizeof srb.SenseArea, Untouched);
      for (size_t i = 0; i < c.kept; ++i) {
        expected[i] = driveSendsSense ? sense[i] : 0;
      }
      EXPECT_EQ(std::vector<uint8_t>(srb.SenseArea, srb.SenseArea + sizeof srb.SenseArea),
                expected);
    }
  }
}

TEST_F(Dispatch, ResultsBecomeStatuses) {
  struct Case {
    const char* what;
    bool runs;
    unsigned short hostStatus;
    unsigned short driverStatus;
    unsigned char status;
    int residual;
    uint8_t expected;
    uint8_t haStat;
    uint8_t targStat;
  };
  // A driver status of 0x08 only says that sense is present, so it does not spoil a good result,
  // while 0x06 and 0x04 fail the request although both status bytes stay 0. A residual of 20 means
  // that 16 of the 36 bytes arrived, which still counts as completed. Host status 0x1FF is wider
  // than SRB_HaStat and must show as 0xFF.
  const Case cases[] = {
      {"good", true, 0, 0, 0x00, 0, SS_COMP, 0, 0},
      {"short transfer", true, 0, 0, 0x00, 20, SS_COMP, 0, 0},
      {"sense with good status", true, 0, 0x08, 0x00, 0, SS_COMP, 0, 0},
      {"not run", false, 0, 0, 0x00, 0, SS_ERR, 0, 0},
      {"check condition", true, 0, 0x08, 0x02, 0, SS_ERR, 0, 0x02},
      {"busy", true, 0, 0, 0x08, 0, SS_ERR, 0, 0x08},
      {"reservation conflict", true, 0, 0, 0x18, 0, SS_ERR, 0, 0x18},
      {"adapter timed out", true, 0x03, 0, 0x00, 0, SS_ERR, 0x03, 0},
      {"adapter status beyond a byte", true, 0x1FF, 0, 0x00, 0, SS_ERR, 0xFF, 0},
      {"driver timed out", true, 0, 0x06, 0x00, 0, SS_ERR, 0, 0},
      {"driver error", true, 0, 0x04, 0x00, 0, SS_ERR, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same drive serves all cases, so each one sets every field of the answer that the table
    // varies.
    drive.succeeds = c.runs;
    drive.hostStatus = c.hostStatus;
    drive.driverStatus = c.driverStatus;
    drive.status = c.status;
    drive.residual = c.residual;
    SRB_ExecSCSICmd srb = Inquiry(0, 0, 0, buffer);
    // Left over from an earlier request.
    srb.SRB_HaStat = 0x55;
    srb.SRB_TargStat = 0x55;
    EXPECT_EQ(Send(srb), c.expected);
    EXPECT_EQ(srb.SRB_Status, c.expected);
    EXPECT_EQ(srb.SRB_HaStat, c.haStat);
    EXPECT_EQ(srb.SRB_TargStat, c.targStat);
  }
}

TEST_F(Dispatch, NotifyingBlocksSignalTheirEventOnceDone) {
  struct Case {
    const char* what;
    uint8_t flags;
    uint8_t adapter;
    uint8_t cdbLength;
    uint8_t status;
    uint64_t signals;
  };
  // A refused request must signal too, or a caller waiting on the event would never wake.
  const Case cases[] = {
      {"completed", SRB_DIR_IN | SRB_EVENT_NOTIFY, 0, 6, SS_COMP, 1},
      {"no such adapter", SRB_DIR_IN | SRB_EVENT_NOTIFY, 9, 6, SS_INVALID_HA, 1},
      {"malformed", SRB_DIR_IN | SRB_EVENT_NOTIFY, 0, 0, SS_INVALID_SRB, 1},
      {"without the flag", SRB_DIR_IN, 0, 6, SS_COMP, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new event per case keeps signals from carrying over. Without EFD_NONBLOCK the read below
    // would hang in the case that expects no signal.
    const UniqueFd event(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    ASSERT_TRUE(event.IsOpen());
    SRB_ExecSCSICmd srb = Inquiry(c.adapter, 0, 0, buffer);
    srb.SRB_Flags = c.flags;
    srb.SRB_CDBLen = c.cdbLength;
    // The block carries the descriptor number itself in its pointer field, not the address of one.
    srb.SRB_PostProc = reinterpret_cast<void*>(static_cast<intptr_t>(event.Get()));
    EXPECT_EQ(Send(srb), c.status);
    uint64_t count = 0;
    const ssize_t got = read(event.Get(), &count, sizeof count);
    // Reading an eventfd yields the sum of what was written to it, so a second signal would show
    // as 2. When nothing was signalled the read fails and counts as 0.
    EXPECT_EQ(got > 0 ? count : 0, c.signals);
  }
  // No event to signal.
  SRB_ExecSCSICmd srb = Inquiry(0, 0, 0, buffer);
  // SRB_PostProc is still null from the zeroed block; the request must complete all the same.
  srb.SRB_Flags = SRB_DIR_IN | SRB_EVENT_NOTIFY;
  EXPECT_EQ(Send(srb), SS_COMP);
}

}  // namespace
}  // namespace tarnwick
