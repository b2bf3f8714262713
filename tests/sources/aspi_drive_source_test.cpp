// The ASPI drive source over a fake ASPI library, loaded from the program's
// folder through the real run-time loading path.
#include "sources/aspi_drive_source.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fakes/fake_aspi_control.h"
#include "platform/program_directory.h"
#include "server/server_harness.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

using test::FakeAspi;
using test::FakeAspiDevice;
using test::FakeAspiRequest;

// Filler for buffers that a refused read must leave as they were.
constexpr uint8_t kUntouched = 0xC3;

std::string ProgramDirectory() {
  char directory[4096];
  return GetProgramDirectory(directory, sizeof directory) ? directory : "";
}

// Puts a build of the fake library in the program's folder under the name
// that "wnaspi32.dll" is loaded by, or removes it (nullptr). A new file
// replaces the old one, so a copy still loaded keeps its own.
void InstallLibrary(const char* variant) {
  namespace fs = std::filesystem;
  // The file name is appended directly, so the program directory has to end in a separator.
  const fs::path installed = ProgramDirectory() + ASPI_LIBRARY_FILE;
  // Does not fail when there is no such file.
  fs::remove(installed);
  if (variant != nullptr) {
    const fs::path staged = installed.string() + ".new";
    // Copied under another name first, so the name that gets loaded never stands for a
    // half-written file.
    fs::copy_file(fs::path(ASPI_VARIANTS_DIR) / variant / ASPI_LIBRARY_FILE, staged,
                  fs::copy_options::overwrite_existing);
    fs::rename(staged, installed);
  }
}

// Makes a drive whose bytes depend on position and seed, so a read from the wrong drive or the
// wrong offset is noticed. The default of 64 sectors gives 131072 bytes.
FakeAspiDevice Drive(uint8_t adapter, uint8_t target, uint8_t seed, size_t sectors = 64) {
  FakeAspiDevice device;
  device.adapter = adapter;
  device.target = target;
  device.disc.bytes.resize(sectors * 2048);
  for (size_t i = 0; i < device.disc.bytes.size(); ++i) {
    device.disc.bytes[i] = test::PatternByte(i, seed);
  }
  // The adapter and target digits make the identifications differ. The text is longer than the 28
  // characters a device entry keeps, so the cut is tested as well.
  device.disc.identification = "VENDOR" + std::to_string(adapter) + std::to_string(target) +
                               "PRODUCT NAME HERE 1.0Xtrailing bytes not part of it";
  return device;
}

std::vector<FakeAspiRequest> Requests() {
  // The copy is made under the fake's mutex, so the caller can go through it without holding the
  // lock.
  const std::lock_guard<std::mutex> guard(FakeAspi().mutex);
  return FakeAspi().requests;
}

// Expected to be 1 while a source is open, and 0 after a failed open or a close.
int LoadedCopies() {
  const std::lock_guard<std::mutex> guard(FakeAspi().mutex);
  return FakeAspi().loadedCopies;
}

class AspiDriveSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeAspi().Reset();
    InstallLibrary("full");
  }
  // A test may have removed the library or installed another variant, so the full one is put back.
  void TearDown() override { InstallLibrary("full"); }

  // Reads `length` bytes at `offset` and tells whether they are the disc
  // of the drive made with `seed`.
  static bool ReadsDisc(AspiDriveSource& source, int32_t offset, int32_t length, uint8_t seed) {
    std::vector<uint8_t> buffer(static_cast<size_t>(length));
    // A short read counts as a failure, not only an error result.
    if (source.Read(buffer.data(), offset, length) != length) {
      return false;
    }
    for (int32_t i = 0; i < length; ++i) {
      // The pattern follows the position on the disc, not the index in the buffer.
      if (buffer[static_cast<size_t>(i)] !=
          test::PatternByte(static_cast<uint64_t>(offset + i), seed)) {
        return false;
      }
    }
    return true;
  }
};

TEST(AspiDriveText, ThreeNumbersAtPositionsZeroTwoAndFour) {
  struct Case {
    const char* text;
    AspiAddress address;
  };
  // Numbers are read at fixed positions, not split at separators. In "10 0 0" position 2 is the
  // blank before the first 0, which is skipped. Positions past the end of the text give 0, as for
  // "1".
  const Case cases[] = {
      {"1 0 0", {1, 0, 0}},   {"0 5 0", {0, 5, 0}}, {"2,3,4", {2, 3, 4}},
      {"", {0, 0, 0}},        {"1", {1, 0, 0}},     {"1 2", {1, 2, 0}},
      {"10 0 0", {10, 0, 0}}, {"300", {44, 0, 0}},  // low 8 bits of 300; position 2 reads "0"
      {"0x3 1", {3, 3, 1}},                         // hexadecimal at 0; "3 1" at 2; "1" at 4
      {"  7", {7, 7, 0}},                           // leading blanks skipped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const AspiAddress address = ParseAspiDriveText(c.text);
    EXPECT_EQ(address.adapter, c.address.adapter);
    EXPECT_EQ(address.target, c.address.target);
    EXPECT_EQ(address.unit, c.address.unit);
  }
}

TEST_F(AspiDriveSourceTest, OpenFailsAndReleasesTheLibrary) {
  struct Case {
    const char* name;
    const char* variant;  // nullptr: no library at all
    uint8_t supportStatus;
    uint8_t adapterCount;
    const char* text;
  };
  const Case cases[] = {
      {"no text", "full", aspi::SS_COMP, 1, nullptr},
      {"no library", nullptr, aspi::SS_COMP, 1, "0 0 0"},
      {"no command entry", "no_command", aspi::SS_COMP, 1, "0 0 0"},
      {"no adapters status", "full", aspi::SS_NO_ADAPTERS, 0, "0 0 0"},
      {"another status", "full", aspi::SS_ERR, 1, "0 0 0"},
      {"no adapter counted", "full", aspi::SS_COMP, 0, "0 0 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeAspi().Reset();
    InstallLibrary(c.variant);
    FakeAspi().supportStatus = c.supportStatus;
    FakeAspi().adapterCount = c.adapterCount;
    // A drive is present in every row, so the failure comes from the row's own condition and not
    // from a scan that finds nothing.
    FakeAspi().devices = {Drive(0, 0, 1)};

    AspiDriveSource source;
    EXPECT_FALSE(source.Open(c.text));
    EXPECT_FALSE(source.Bus().IsLoaded());
    // A failed open has to unload the library again, and it fails before any command is sent.
    EXPECT_EQ(LoadedCopies(), 0);
    EXPECT_EQ(source.GetSize(), -1);
    EXPECT_TRUE(Requests().empty());
  }
}

TEST_F(AspiDriveSourceTest, ScanAsksEveryTargetOfEveryAdapterAndKeepsThoseThatAnswer) {
  FakeAspi().adapterCount = 2;
  FakeAspi().devices = {Drive(0, 1, 1), Drive(0, 5, 2), Drive(1, 0, 3)};
  AspiDriveSource source;
  ASSERT_TRUE(source.Open("0 0 0"));
  EXPECT_EQ(LoadedCopies(), 1);

  const auto requests = Requests();
  // Two adapters with eight targets each, one request per target whether or not a drive answers.
  ASSERT_EQ(requests.size(), 16u);
  for (size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(i);
    const FakeAspiRequest& r = requests[i];
    EXPECT_EQ(r.command, aspi::SC_EXEC_SCSI_CMD);
    // Targets run fastest: request 13 goes to adapter 1, target 5.
    EXPECT_EQ(r.adapter, i / 8);
    EXPECT_EQ(r.target, i % 8);
    EXPECT_EQ(r.lun, 0);
    EXPECT_EQ(r.flags, 0x48);
    EXPECT_EQ(r.senseLength, 14);
    EXPECT_TRUE(r.hasEvent);
    EXPECT_EQ(r.bufferLength, 100u);
    // A SCSI INQUIRY command; its fifth byte is the allocation length and must agree with the
    // 100-byte buffer above.
    EXPECT_EQ(r.cdb, (std::vector<uint8_t>{0x12, 0, 0, 0, 100, 0}));
  }

  const AspiBus& bus = source.Bus();
  EXPECT_EQ(bus.AdapterCount(), 2);
  ASSERT_EQ(bus.DeviceCount(), 3);
  const int expected[3][2] = {{0, 1}, {0, 5}, {1, 0}};
  for (int i = 0; i < 3; ++i) {
    const AspiDeviceEntry& entry = bus.Device(i);
    EXPECT_EQ(entry.hostAdapter, expected[i][0]);
    EXPECT_EQ(entry.target, expected[i][1]);
    EXPECT_EQ(entry.unit, 0);
    const std::string id = FakeAspi().devices[static_cast<size_t>(i)].disc.identification;
    // Devices are listed in scan order, which is also the order in which the fake's drives were
    // given, so one index serves both.
    EXPECT_EQ(std::string(entry.identification), id.substr(0, 28));
    EXPECT_EQ(entry.identification[28], '\0');
  }
  // The rest of the table stays cleared.
  EXPECT_EQ(bus.Device(3).identification[0], '\0');
}

TEST_F(AspiDriveSourceTest, TheDriveTextChoosesWhereReadsGo) {
  struct Case {
    const char* text;
    uint8_t seed;  // of the drive that must answer
  };
  const Case cases[] = {
      {"1 0 0", 3}, {"0 5 0", 2},
      {"0 1 0", 1}, {"7 7 0", 1},  // names no device: the first one found
      {"0 5 1", 1},                // the unit counts too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FakeAspi().Reset();
    FakeAspi().adapterCount = 2;
    FakeAspi().devices = {Drive(0, 1, 1), Drive(0, 5, 2), Drive(1, 0, 3)};
    AspiDriveSource source;
    ASSERT_TRUE(source.Open(c.text));
    // Neither end lies on a sector boundary: bytes 1000 to 70999 touch sectors 0 to 34, the first
    // and last only in part.
    EXPECT_TRUE(ReadsDisc(source, 1000, 70000, c.seed));
  }
}

TEST_F(AspiDriveSourceTest, AFullTableEndsTheScan) {
  FakeAspi().adapterCount = 2;
  for (uint8_t adapter = 0; adapter < 2; ++adapter) {
    for (uint8_t target = 0; target < 8; ++target) {
      FakeAspi().devices.push_back(
          Drive(adapter, target, static_cast<uint8_t>(adapter * 8 + target)));
    }
  }
  AspiDriveSource source;
  // All sixteen drives would answer, but the eight on adapter 0 already fill the table, so the
  // selection falls back to device 0.
  ASSERT_TRUE(source.Open("1 3 0"));  // beyond the table: not kept
  const AspiBus& bus = source.Bus();
  ASSERT_EQ(bus.DeviceCount(), 8);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(bus.Device(i).hostAdapter, 0);
    EXPECT_EQ(bus.Device(i).target, i);
  }
  // Eight requests and not sixteen: the scan stops once the table is full, without asking adapter
  // 1.
  EXPECT_EQ(Requests().size(), 8u);
  EXPECT_EQ(bus.SelectedDevice(), 0);
}

TEST_F(AspiDriveSourceTest, OpenCloseAndReopen) {
  FakeAspi().devices = {Drive(0, 0, 1)};
  AspiDriveSource source;
  // Closing a source that was never opened succeeds.
  EXPECT_TRUE(source.Close());
  ASSERT_TRUE(source.Open("0 0 0"));
  // An open drive reports size 0; -1 is what a closed source reports.
  EXPECT_EQ(source.GetSize(), 0);
  EXPECT_EQ(source.GetBlockCount(), 0);
  const size_t scanned = Requests().size();
  EXPECT_TRUE(source.Open("0 1 0"));  // open already: no second scan
  EXPECT_EQ(Requests().size(), scanned);
  EXPECT_EQ(FakeAspi().supportInfoCalls, 1);

  EXPECT_TRUE(source.Close());
  EXPECT_EQ(LoadedCopies(), 0);
  EXPECT_EQ(source.GetSize(), -1);
  std::vector<uint8_t> buffer(2048, kUntouched);
  EXPECT_EQ(source.Read(buffer.data(), 0, 2048), -1);
  EXPECT_EQ(buffer, std::vector<uint8_t>(2048, kUntouched));

  // Close released the library, so this open has to load it and scan again before reads work.
  ASSERT_TRUE(source.Open("0 0 0"));
  EXPECT_TRUE(ReadsDisc(source, 0, 4096, 1));
}

TEST_F(AspiDriveSourceTest, ReadsCarryTheReadFlagsAndFailOnABadStatus) {
  FakeAspi().devices = {Drive(0, 2, 1, 16)};
  AspiDriveSource source;
  ASSERT_TRUE(source.Open("0 2 0"));
  // Drops the scan's requests, so that only those of the read below are counted.
  FakeAspi().requests.clear();
  EXPECT_TRUE(ReadsDisc(source, 2048, 2048, 1));
  const auto requests = Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, 2);
  EXPECT_EQ(requests[0].flags, 0x48);
  EXPECT_EQ(requests[0].senseLength, 14);
  EXPECT_EQ(requests[0].bufferLength, 2048u);
  // Byte offset 2048 with length 2048 is exactly sector 1, one sector long.
  EXPECT_EQ(requests[0].cdb, test::Read10Block(1, 1));

  std::vector<uint8_t> buffer(4096);
  // The range touches sectors 15 to 17 while the disc ends with 15. The whole read fails; it is
  // not shortened to the bytes that exist.
  EXPECT_EQ(source.Read(buffer.data(), 15 * 2048 + 1, 4096), -1);  // past the disc's end
  FakeAspi().readStatus = aspi::SS_ERR;
  EXPECT_EQ(source.Read(buffer.data(), 0, 4096), -1);
  FakeAspi().readStatus = aspi::SS_ABORTED;
  EXPECT_EQ(source.Read(buffer.data(), 0, 4096), -1);
}

TEST_F(AspiDriveSourceTest, APendingCommandIsWaitedForUntilItsEventIsSignalled) {
  // Set before the open, so the scan's commands are pending ones too. Finding the drive already
  // depends on waiting for them.
  FakeAspi().completeLater = true;
  FakeAspi().devices = {Drive(0, 3, 4)};
  AspiDriveSource source;
  ASSERT_TRUE(source.Open("0 3 0"));
  EXPECT_EQ(source.Bus().DeviceCount(), 1);
  EXPECT_TRUE(ReadsDisc(source, 777, 100000, 4));
  std::vector<uint8_t> buffer(2048);
  // Sector 64 is the first past the end, so a failure that arrives only with the late completion
  // has to be noticed as well.
  EXPECT_EQ(source.Read(buffer.data(), 64 * 2048, 2048), -1);
}

TEST_F(AspiDriveSourceTest, AWholeDriveServedToTheConsole) {
  // Commands end on the library's own thread, as a busy drive's do.
  FakeAspi().completeLater = true;
  FakeAspi().devices = {Drive(0, 0, 5, 300)};
  AspiDriveSource source;
  ASSERT_TRUE(source.Open("0 0 0"));

  // Declared after the source, so it is destroyed first, while the pointer given to Begin is still
  // valid.
  test::ServerHarness harness;
  ASSERT_TRUE(harness.Begin(&source));
  const int32_t size = 300 * 2048;
  const std::vector<uint8_t> read = harness.ReadDisc(size, 60000, {}, nullptr);
  ASSERT_EQ(read.size(), static_cast<size_t>(size));
  EXPECT_TRUE(read == FakeAspi().devices[0].disc.bytes);
  // The server is stopped and torn down while the drive is still open.
  harness.server.Stop();
  harness.server.Teardown();
}

}  // namespace
}  // namespace tarnwick
