// Byte ranges become READ(10) commands: pieces, sectors, straight or
// through the temporary buffer, and all or nothing.
#include "sources/scsi_sector_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fakes/fake_disc.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

using test::FakeDisc;
using test::Read10Block;

constexpr uint8_t kDataIn = 0x5A;  // any value: the reader passes it on
constexpr uint8_t kUntouched = 0xC3;

// What is kept of one command. The cdb bytes are copied so that they outlive the call; the data
// buffer is kept only as an address, to tell which buffer was used.
struct Sent {
  std::vector<uint8_t> cdb;
  uint8_t direction;
  uint32_t transferLength;
  const uint8_t* dataBuffer;
};

// A transport over a fake disc that records every command and can fail one.
class RecordingTransport final : public ScsiTransport {
 public:
  explicit RecordingTransport(size_t discBytes) {
    disc.bytes.resize(discBytes);
    // Each byte is derived from its disc position, so a read is right when its byte i equals
    // PatternByte(offset + i).
    for (size_t i = 0; i < discBytes; ++i) {
      disc.bytes[i] = test::PatternByte(i);
    }
  }
  bool ExecuteCommand(const ScsiCommand& command) override {
    sent.push_back({std::vector<uint8_t>(command.cdb, command.cdb + command.cdbLength),
                    command.direction, command.transferLength, command.dataBuffer});
    // The command is recorded before this test, so sent.size() is its 1-based number, a failed
    // command is counted too, and 0 can never match.
    if (static_cast<int>(sent.size()) == failCommand) {
      return false;
    }
    uint32_t moved = 0;
    return disc.Execute(command.cdb, command.cdbLength, command.dataBuffer, command.transferLength,
                        &moved) == test::kStatusGood;
  }

  FakeDisc disc;
  std::vector<Sent> sent;
  int failCommand = 0;  // 1-based number of the command that fails; 0: none
};

struct Piece {
  uint32_t firstSector;
  uint16_t sectors;
  bool straight;  // into the caller's buffer, not the temporary one
};

struct RangeCase {
  const char* name;
  int32_t offset;
  int32_t length;
  std::vector<Piece> pieces;
};

TEST(ScsiSectorReader, RangesBecomeTheseCommands) {
  // A range of 65536 bytes goes as one command even when it touches 33 sectors: 2047 + 65536 =
  // 67583 ends in sector 32. A longer one is split, and its first piece ends on a sector boundary
  // so that the middle can go straight: 1000 to 201000 gives sectors 0 to 31 through the temporary
  // buffer, 64 sectors straight, and the last 4392 bytes out of 3 sectors.
  const std::vector<RangeCase> cases = {
      {"one aligned sector", 4096, 2048, {{2, 1, true}}},
      {"inside one sector", 1000, 1024, {{0, 1, false}}},
      {"across a sector boundary", 1500, 1024, {{0, 2, false}}},
      {"64 KiB from the sector's last byte", 2047, 65536, {{0, 33, false}}},
      {"one byte more than 64 KiB", 0, 65537, {{0, 32, true}, {32, 1, false}}},
      {"long and unaligned",
       1000,
       200000,
       {{0, 32, false}, {32, 32, true}, {64, 32, true}, {96, 3, false}}},
      {"long and aligned", 6144, 131072, {{3, 32, true}, {35, 32, true}}},
      {"aligned start, partial end", 2048, 3000, {{1, 2, false}}},
      {"nothing", 4096, 0, {}},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingTransport drive(512 * 1024);
    ScsiSectorReader reader(drive, kDataIn);
    std::vector<uint8_t> buffer(static_cast<size_t>(c.length) + 16, kUntouched);

    ASSERT_EQ(reader.Read(buffer.data(), c.offset, c.length), c.length);

    ASSERT_EQ(drive.sent.size(), c.pieces.size());
    const uint8_t* bounce = nullptr;
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      const Sent& sent = drive.sent[i];
      EXPECT_EQ(sent.cdb, Read10Block(c.pieces[i].firstSector, c.pieces[i].sectors)) << i;
      EXPECT_EQ(sent.direction, kDataIn);
      EXPECT_EQ(sent.transferLength, c.pieces[i].sectors * 2048u);
      // The address tells the two ways apart: inside the caller's buffer means straight, anything
      // else means the temporary one.
      const bool intoCaller =
          sent.dataBuffer >= buffer.data() && sent.dataBuffer < buffer.data() + buffer.size();
      EXPECT_EQ(intoCaller, c.pieces[i].straight) << i;
      if (!c.pieces[i].straight) {
        // One temporary buffer serves every unaligned piece.
        EXPECT_TRUE(bounce == nullptr || bounce == sent.dataBuffer);
        bounce = sent.dataBuffer;
      }
    }
    for (int32_t i = 0; i < c.length; ++i) {
      ASSERT_EQ(buffer[static_cast<size_t>(i)],
                test::PatternByte(static_cast<uint64_t>(c.offset + i)))
          << "byte " << i;
    }
    // Nothing is written beyond the range.
    EXPECT_EQ(std::vector<uint8_t>(buffer.end() - 16, buffer.end()),
              std::vector<uint8_t>(16, kUntouched));
  }
}

TEST(ScsiSectorReader, AFailedPieceFailsTheWholeRead) {
  // The range is the long unaligned one above, which takes four commands, so each is made to fail
  // once: the first and last through the temporary buffer, the middle two straight.
  for (int failing = 1; failing <= 4; ++failing) {
    SCOPED_TRACE(failing);
    RecordingTransport drive(512 * 1024);
    drive.failCommand = failing;
    ScsiSectorReader reader(drive, kDataIn);
    std::vector<uint8_t> buffer(200000);
    EXPECT_EQ(reader.Read(buffer.data(), 1000, 200000), -1);
    // Nothing is sent after the failed piece.
    EXPECT_EQ(drive.sent.size(), static_cast<size_t>(failing));
  }
}

TEST(ScsiSectorReader, ARangePastTheDiscsEndFails) {
  RecordingTransport drive(64 * 2048);
  ScsiSectorReader reader(drive, kDataIn);
  std::vector<uint8_t> buffer(4096, kUntouched);
  // Bytes 129124 to 133123 need sectors 63 to 65, of which only 63 exists. The 1948 bytes that do
  // exist must not reach the caller either, so the buffer stays as it was.
  EXPECT_EQ(reader.Read(buffer.data(), 63 * 2048 + 100, 4000), -1);
  EXPECT_EQ(buffer, std::vector<uint8_t>(4096, kUntouched));
  EXPECT_EQ(reader.Read(buffer.data(), 64 * 2048, 2048), -1);
}

TEST(ScsiSectorReader, BadArgumentsSendNothing) {
  RecordingTransport drive(64 * 2048);
  ScsiSectorReader reader(drive, kDataIn);
  std::vector<uint8_t> buffer(2048);
  EXPECT_EQ(reader.Read(nullptr, 0, 2048), -1);
  EXPECT_EQ(reader.Read(buffer.data(), -1, 2048), -1);
  EXPECT_EQ(reader.Read(buffer.data(), 0, -1), -1);
  // One byte over the limit for a single command, asked of ReadSectors directly because Read
  // splits long ranges into pieces.
  EXPECT_EQ(reader.ReadSectors(buffer.data(), 0, MaxCommandBytes + 1), -1);
  EXPECT_TRUE(drive.sent.empty());
}

}  // namespace
}  // namespace tarnwick
