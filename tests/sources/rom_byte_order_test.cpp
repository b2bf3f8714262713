// The rom's byte order told at the open, served as held or big-endian (and
// held to its size at the open), and the files that are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "sources/rom_disc_source.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

using test::RecordingSink;
using test::TempDir;

// Builds one big-endian rom in memory, writes it to disk in each of three byte orders, and
// compares what the rom disc source logs and serves with the bytes in memory. The order test opens
// the source once, reads the window at many alignments, lets the file grow underneath and reads
// again. Two further tests check how a title is cleaned for the log and which files the open turns
// away. Every case has its own temporary folder and log, so the cases share only the constants and
// helpers.
constexpr int32_t kRomSize = 4099;  // ends inside a word
// The image reaches 8192 bytes into the window, so it has bytes of its own under the whole rom and
// the first 4093 bytes after it. Image bytes served there would not match the expected rom bytes
// or 0xFF.
constexpr int32_t kImageSize = RomWindowStart + 8192;

// A big-endian rom: magic, the title "ORDER TEST" padded with blanks, pattern.
std::vector<uint8_t> BigEndianRom() {
  std::vector<uint8_t> rom(kRomSize);
  for (size_t index = 0; index < rom.size(); ++index) {
    rom[index] = test::PatternByte(index, 5);
  }
  const uint8_t magic[] = {0x80, 0x37, 0x12, 0x40};
  // Magic and title overwrite the pattern, so they must come after the fill. The title takes 20
  // bytes, 0x20 to 0x33.
  std::copy(std::begin(magic), std::end(magic), rom.begin());
  const std::string title = "ORDER TEST          ";
  std::copy(title.begin(), title.end(), rom.begin() + 0x20);
  return rom;
}

// `rom` as a file of `order` holds it; an odd tail stays as it is.
std::string Held(const std::vector<uint8_t>& rom, RomByteOrder order) {
  std::string file(rom.begin(), rom.end());
  const size_t word = order == RomByteOrder::WordSwapped ? 4 : 2;
  if (order == RomByteOrder::BigEndian) {
    return file;
  }
  // Reversing each whole word turns 80 37 12 40 into 37 80 40 12 for two-byte words and 40 12 37
  // 80 for four-byte words. The bound stops before a partial word: of 4099 bytes, the last one
  // stays in place for two-byte words and the last three for four-byte words.
  for (size_t at = 0; at + word <= rom.size(); at += word) {
    for (size_t index = 0; index < word; ++index) {
      file[at + index] = static_cast<char>(rom[at + word - 1 - index]);
    }
  }
  return file;
}

struct OrderCase {
  const char* name;
  RomByteOrder order;
  bool bigEndian;  // "Convert Rom"
  const char* line;
};

class RomByteOrderTest : public testing::TestWithParam<OrderCase> {};

TEST_P(RomByteOrderTest, TellsTheOrderAndServesAsAskedAtEveryAlignment) {
  const OrderCase& c = GetParam();
  TempDir dir;
  const std::string image = dir.File(EmulatorImageName);
  ASSERT_TRUE(test::WritePatternFile(image, kImageSize));
  const std::vector<uint8_t> rom = BigEndianRom();
  const std::string held = Held(rom, c.order);
  ASSERT_TRUE(test::WriteFile(dir.File("game"), held));

  RecordingSink log;
  RomOptions options;
  options.bigEndian = c.bigEndian;
  RomDiscSource source(log, image, options);
  ASSERT_TRUE(source.Open(dir.File("game").c_str())) << log.Text();
  EXPECT_EQ(log.Text(), c.line);
  EXPECT_EQ(log.Failures(), "");

  // A big-endian file needs no conversion, so even with the option on its odd tail is served as
  // held.
  const bool converted = c.bigEndian && c.order != RomByteOrder::BigEndian;
  // The odd last byte has no partner to swap with: converted, it reads as past the end.
  auto expected = [&](int64_t position) -> uint8_t {
    if (position >= kRomSize) {
      return 0xFF;
    }
    if (!converted) {
      return static_cast<uint8_t>(held[static_cast<size_t>(position)]);
    }
    // Only whole words can be converted: 4099 - 1 = 4098 bytes for the byte-swapped order, 4099 -
    // 3 = 4096 for the word-swapped one. From there on 0xFF is expected, though the file still
    // holds bytes.
    return position < kRomSize - (kRomSize % (c.order == RomByteOrder::WordSwapped ? 4 : 2))
               ? rom[static_cast<size_t>(position)]
               : 0xFF;
  };
  auto expectReads = [&] {
    // Eight starts meet each position in a four-byte word twice. The last length always ends at
    // rom position 4108, so that read crosses the tail and takes in nine bytes past the end. A
    // failed ASSERT leaves only this lambda, and the test goes on.
    for (int32_t start = 0; start < 8; ++start) {
      for (const int32_t length : {1, 2, 3, 5, 1027, kRomSize + 9 - start}) {
        SCOPED_TRACE(std::to_string(start) + "+" + std::to_string(length));
        std::vector<uint8_t> bytes(static_cast<size_t>(length));
        ASSERT_EQ(source.Read(bytes.data(), RomWindowStart + start, length), length);
        for (int32_t index = 0; index < length; ++index) {
          ASSERT_EQ(bytes[static_cast<size_t>(index)], expected(start + index)) << index;
        }
      }
    }
  };
  expectReads();
  // A rom file that grows while served keeps its size at the open: the new
  // bytes never reach the console.
  {
    // The source stays open while the file grows. The added 0x55 differs from the 0xFF expected
    // past the end, so a new byte that got through would show.
    std::ofstream grow(dir.File("game"), std::ios::binary | std::ios::app);
    grow << std::string(8192, '\x55');
    ASSERT_TRUE(grow.flush());
  }
  SCOPED_TRACE("after the file grew");
  expectReads();
  std::vector<uint8_t> beyond(4096);
  // Starts at the first byte past the old size. The grown file has 12291 bytes and covers this
  // whole range, so only the size kept from the open makes it read as 0xFF.
  ASSERT_EQ(source.Read(beyond.data(), RomWindowStart + kRomSize, 4096), 4096);
  EXPECT_EQ(beyond, std::vector<uint8_t>(4096, 0xFF));
}

// The lines spell out 4099 and must change with kRomSize. "served big-endian" is expected only
// where bytes are really swapped, so both z64 cases expect the same line.
INSTANTIATE_TEST_SUITE_P(
    RomDisc, RomByteOrderTest,
    testing::Values(
        OrderCase{"z64", RomByteOrder::BigEndian, false,
                  "Rom \"ORDER TEST\" (big-endian .z64), 4099 bytes\n"},
        OrderCase{"z64Converted", RomByteOrder::BigEndian, true,
                  "Rom \"ORDER TEST\" (big-endian .z64), 4099 bytes\n"},
        OrderCase{"v64", RomByteOrder::ByteSwapped, false,
                  "Rom \"ORDER TEST\" (byte-swapped .v64), 4099 bytes\n"},
        OrderCase{"v64Converted", RomByteOrder::ByteSwapped, true,
                  "Rom \"ORDER TEST\" (byte-swapped .v64), 4099 bytes, served big-endian\n"},
        OrderCase{"n64", RomByteOrder::WordSwapped, false,
                  "Rom \"ORDER TEST\" (word-swapped .n64), 4099 bytes\n"},
        OrderCase{"n64Converted", RomByteOrder::WordSwapped, true,
                  "Rom \"ORDER TEST\" (word-swapped .n64), 4099 bytes, served big-endian\n"}),
    [](const testing::TestParamInfo<OrderCase>& param) { return param.param.name; });

// A title with bytes outside printable ASCII shows them as '?'.
TEST(RomTitleTest, NonPrintableBytesShowAsQuestionMarks) {
  uint8_t header[kRomHeaderSize];
  std::fill(std::begin(header), std::end(header), ' ');
  // The literal is split because a hex escape takes in every hex digit after it: "\x01B" would be
  // the single byte 0x1B.
  const std::string title =
      "A\x01"
      "B\xC3";
  std::copy(title.begin(), title.end(), header + kRomTitleOffset);
  EXPECT_EQ(RomTitle(header), "A?B?");
}

struct RefusedCase {
  const char* name;
  std::string bytes;
  bool serveUnknown;     // "Serve Unknown Rom"
  std::string failures;  // after the path
  std::string progress;
};

class RefusedRomTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedRomTest, EmptyAndUnknownFilesAreToldWithTheirPath) {
  const RefusedCase& c = GetParam();
  TempDir dir;
  const std::string image = dir.File(EmulatorImageName);
  ASSERT_TRUE(test::WritePatternFile(image, kImageSize));
  const std::string path = dir.File("file");
  ASSERT_TRUE(test::WriteFile(path, c.bytes));
  RecordingSink log;
  RomOptions options;
  options.serveUnknown = c.serveUnknown;
  RomDiscSource source(log, image, options);
  // An empty `failures` means the open must succeed, and then the whole log is compared with
  // `progress`.
  EXPECT_EQ(source.Open(path.c_str()), c.failures.empty());
  if (c.failures.empty()) {
    EXPECT_EQ(log.Text(), c.progress);
  } else {
    EXPECT_EQ(log.Failures(), "Error opening N64 Rom file\n\"" + path + "\"" + c.failures);
  }
}

const std::string kHint =
    "; choose the rom itself, or set \"Serve Unknown Rom\" to 1 to serve the file as it is\n";

// The empty file is refused even with serveUnknown set, so its message carries no hint about that
// setting. The short file holds the first two magic bytes, too few to tell an order.
INSTANTIATE_TEST_SUITE_P(
    RomDisc, RefusedRomTest,
    testing::Values(
        RefusedCase{"empty", "", true, " is empty (0 bytes); choose the file that holds the game\n",
                    ""},
        RefusedCase{"short", "\x80\x37", false,
                    " is not a Nintendo 64 rom: it holds only 2 bytes" + kHint, ""},
        RefusedCase{"unknown", std::string("\x12\x34\x56\x78", 4) + std::string(100, 'x'), false,
                    " is not a Nintendo 64 rom: it starts with 12 34 56 78, where a rom starts "
                    "with 80 37 12 40 in one of its byte orders" +
                        kHint,
                    ""},
        RefusedCase{"unknownServed", std::string("\x12\x34\x56\x78", 4) + std::string(100, 'x'),
                    true, "", "Rom of unknown kind, 104 bytes, served as the file holds it\n"}),
    [](const testing::TestParamInfo<RefusedCase>& param) { return param.param.name; });

}  // namespace
}  // namespace tarnwick
