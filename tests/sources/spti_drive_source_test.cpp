// The pass-through drive source over a fake device: device paths, the
// request it sends, alignment, and failures reported by the drive.
#include "sources/spti_drive_source.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fakes/fake_devices.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

using test::FakeDevices;

constexpr uint8_t kUntouched = 0xC3;

// The byte at position i is PatternByte(i), so the expected result of a read follows from its
// offset alone.
std::vector<uint8_t> PatternDisc(size_t sectors) {
  std::vector<uint8_t> bytes(sectors * 2048);
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = test::PatternByte(i);
  }
  return bytes;
}

TEST(SptiDriveSource, DevicePathFromTheDriveText) {
  struct Case {
    const char* text;
    std::string path;  // empty: refused, nothing opened
  };
  // The prefix takes 4 characters and the terminator 1, so 4 + 27 + 1 = 32. These strings must
  // outlive the cases, which keep only pointers to their text.
  const std::string longest(27, 'x');  // fills the 32-character path exactly
  const std::string tooLong(28, 'x');
  // These 28 characters would fit once the backslash is dropped, yet they are refused: the length
  // is judged before the backslash goes.
  const std::string tooLongBeforeItsBackslash = longest + "\\";
  // At most one trailing backslash is dropped, so a text with two keeps one in the device path.
  const Case cases[] = {
      {"E:", "\\\\.\\E:"},
      {"E:\\", "\\\\.\\E:"},
      {"E:\\\\", "\\\\.\\E:\\"},
      {"sr0", "\\\\.\\sr0"},
      {longest.c_str(), "\\\\.\\" + longest},
      {tooLong.c_str(), ""},
      {tooLongBeforeItsBackslash.c_str(), ""},
      {nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text == nullptr ? "(none)" : c.text);
    FakeDevices devices;
    SptiDriveSource source(devices);
    EXPECT_EQ(source.Open(c.text), !c.path.empty());
    const auto opens = devices.Opens();
    if (c.path.empty()) {
      EXPECT_TRUE(opens.empty());
      continue;
    }
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].path, c.path);
    EXPECT_EQ(opens[0].access, kDeviceRead | kDeviceWrite);
    EXPECT_EQ(opens[0].shareMode, kDeviceShareRead);
  }
}

TEST(SptiDriveSource, OpenAndCloseStates) {
  FakeDevices devices;
  SptiDriveSource source(devices);
  EXPECT_EQ(source.GetSize(), -1);
  EXPECT_EQ(source.GetBlockCount(), -1);
  EXPECT_TRUE(source.Close());

  ASSERT_TRUE(source.Open("E:"));
  EXPECT_TRUE(source.Open("F:"));  // already open: nothing opened again
  EXPECT_EQ(devices.Opens().size(), 1u);
  // An open drive gives 0 for both, without a request to the device as the last check shows, while
  // -1 is kept for a closed source.
  EXPECT_EQ(source.GetSize(), 0);
  EXPECT_EQ(source.GetBlockCount(), 0);

  EXPECT_TRUE(source.Close());
  EXPECT_EQ(devices.OpenHandles(), 0);
  EXPECT_EQ(source.GetSize(), -1);
  std::vector<uint8_t> buffer(2048, kUntouched);
  EXPECT_EQ(source.Read(buffer.data(), 0, 2048), -1);
  EXPECT_TRUE(devices.Requests().empty());
}

TEST(SptiDriveSource, ADeviceThatCannotBeOpenedLeavesTheSourceClosed) {
  FakeDevices devices;
  devices.refuseOpen = true;
  SptiDriveSource source(devices);
  EXPECT_FALSE(source.Open("E:"));
  EXPECT_EQ(source.GetSize(), -1);
  // The same source is tried again, so a refused open must leave nothing behind that makes the
  // next one fail.
  devices.refuseOpen = false;
  EXPECT_TRUE(source.Open("E:"));
}

TEST(SptiDriveSource, SendsOneDirectPassThroughRequestPerPiece) {
  FakeDevices devices;
  devices.disc.bytes = PatternDisc(64);
  SptiDriveSource source(devices);
  ASSERT_TRUE(source.Open("E:"));
  std::vector<uint8_t> buffer(1024);
  // Bytes 1000 to 2023 lie in sector 0, so the device is asked for one whole sector of 2048 bytes
  // and 1024 of them are passed on.
  ASSERT_EQ(source.Read(buffer.data(), 1000, 1024), 1024);

  const auto requests = devices.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const SCSI_PASS_THROUGH_DIRECT& sent = requests[0].fields;
  EXPECT_EQ(sent.Length, sizeof(SCSI_PASS_THROUGH_DIRECT));
  EXPECT_EQ(sent.PathId, 0);
  EXPECT_EQ(sent.TargetId, 1);
  EXPECT_EQ(sent.Lun, 0);
  EXPECT_EQ(sent.CdbLength, 10);
  EXPECT_EQ(sent.SenseInfoLength, 0);
  EXPECT_EQ(sent.DataIn, SCSI_IOCTL_DATA_IN);
  EXPECT_EQ(sent.DataTransferLength, 2048u);
  EXPECT_EQ(sent.TimeOutValue, 2u);
  // No sense data is asked for, yet the offset is still set. It depends on the pointer size
  // because the structure holds a pointer and grows with it.
  EXPECT_EQ(sent.SenseInfoOffset, sizeof(void*) == 4 ? 48u : PassThroughSenseOffset);
  EXPECT_EQ(requests[0].cdb, test::Read10Block(0, 1));
  for (int i = 0; i < 1024; ++i) {
    ASSERT_EQ(buffer[static_cast<size_t>(i)], test::PatternByte(static_cast<uint64_t>(1000 + i)));
  }
}

TEST(SptiDriveSource, AnUnalignedBufferGetsTheSameBytes) {
  FakeDevices devices;
  devices.disc.bytes = PatternDisc(96);
  SptiDriveSource source(devices);
  ASSERT_TRUE(source.Open("E:"));
  constexpr int32_t kLength = 3 * 65536;
  std::vector<uint8_t> aligned(kLength);
  std::vector<uint8_t> storage(kLength + 8, kUntouched);
  // One byte into the storage gives an odd address, and leaves 1 byte before and 7 bytes after the
  // range to show a stray write.
  uint8_t* unaligned = storage.data() + 1;

  ASSERT_EQ(source.Read(aligned.data(), 0, kLength), kLength);
  ASSERT_EQ(source.Read(unaligned, 0, kLength), kLength);

  EXPECT_EQ(std::memcmp(aligned.data(), unaligned, kLength), 0);
  EXPECT_EQ(storage[0], kUntouched);
  EXPECT_EQ(storage[kLength + 1], kUntouched);
  // The device only ever sees data buffers on a 4-byte boundary.
  for (const auto& request : devices.Requests()) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(request.fields.DataBuffer) % 4, 0u);
  }
}

TEST(SptiDevice, CommandBlocksLongerThan16BytesAreCut) {
  FakeDevices devices;
  SptiDevice device(devices);
  ASSERT_TRUE(device.Open("\\\\.\\E:"));
  uint8_t data[36];
  ScsiCommand inquiry;
  for (uint8_t i = 0; i < 16; ++i) {
    inquiry.cdb[i] = static_cast<uint8_t>(0xA0 + i);
  }
  // This claims 4 more bytes than were filled in; the request must carry 16, the most its command
  // field holds.
  inquiry.cdbLength = 20;
  inquiry.direction = SCSI_IOCTL_DATA_IN;
  inquiry.dataBuffer = data;
  inquiry.transferLength = sizeof data;
  // The result is ignored since only the request that reached the device matters here.
  device.ExecuteCommand(inquiry);
  const auto requests = devices.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].fields.CdbLength, 16);
  EXPECT_EQ(requests[0].cdb, std::vector<uint8_t>(inquiry.cdb, inquiry.cdb + 16));

  inquiry.dataBuffer = nullptr;
  EXPECT_FALSE(device.ExecuteCommand(inquiry));
  EXPECT_EQ(devices.Requests().size(), 1u);  // refused before the device
}

TEST(SptiDriveSource, ADriveReportingAnErrorFailsTheRead) {
  struct Case {
    const char* name;
    FakeDevices::Answer answer;
    int32_t offset;
    int32_t length;
  };
  // The first three ask for sectors 0 and 1, which exist, so only the device's answer can fail
  // them. The last two get normal answers and fail by position: 16 * 2048 is the first byte past
  // the 16 sectors, and 15 * 2048 + 7 = 30727 plus 4096 ends at 34823, past 32768.
  const Case cases[] = {
      {"device call fails", FakeDevices::Answer::CallFails, 0, 4096},
      {"check condition", FakeDevices::Answer::BadStatus, 0, 4096},
      {"fewer bytes than asked", FakeDevices::Answer::ShortTransfer, 0, 4096},
      {"past the disc's end", FakeDevices::Answer::Serve, 16 * 2048, 2048},
      {"reaching past the end", FakeDevices::Answer::Serve, 15 * 2048 + 7, 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDevices devices;
    devices.disc.bytes = PatternDisc(16);
    devices.answer = c.answer;
    SptiDriveSource source(devices);
    ASSERT_TRUE(source.Open("E:"));
    std::vector<uint8_t> buffer(static_cast<size_t>(c.length), kUntouched);
    EXPECT_EQ(source.Read(buffer.data(), c.offset, c.length), -1);
  }
}

}  // namespace
}  // namespace tarnwick
