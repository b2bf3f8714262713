// The rom disc source: the rom window over the image, short images, the checks on opening.
#include "sources/rom_disc_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/recording_sink.h"
#include "support/rom_disc_fixture.h"
#include "support/system_fixtures.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RecordingSink;
using test::TempDir;
using test::WriteFile;
using test::WritePatternFile;

// Runs a rom disc source over files written once for the suite: a patterned 48 MiB image and roms
// that differ in size and content. The tests read around the edges of the window and compare the
// delivered bytes with the expected disc, then check what opening, reopening and closing return,
// log and leave open. Tests share the files and only read them, while each makes its own log and
// source. ExpectRead and FirstWrongByte carry most byte checks, and the suite's setup must have
// succeeded before a test body runs.
constexpr int64_t MiB = 1 << 20;
// Larger than the window's end, so that bytes after the window exist.
constexpr int64_t ImageSize = 48 * MiB;
constexpr int64_t RomSize = 8 * MiB;
constexpr uint8_t Untouched = 0xC3;
constexpr size_t Guard = 64;

// Index of the first byte of the `length` bytes read at `offset` that is not
// the disc's (the patterned image with the patterned rom of `romSize` bytes),
// or -1; bytes past the image's end are not looked at.
int64_t FirstWrongByte(const uint8_t* bytes, int64_t offset, int64_t length, int64_t romSize) {
  // A read of 1000 bytes that starts 100 before the image's end compares 100 bytes, the smaller of
  // the two. For an offset past the end the 64-bit difference goes below zero.
  const int64_t inImage = std::min(length, ImageSize - offset);
  return test::FirstDifference(bytes,
                               test::RomDiscBytes({ImageSize, 0, romSize, 0}, offset, inImage));
}

// The big-endian rom magic.
const std::string kMagic("\x80\x37\x12\x40", 4);

// Gives an existing file the rom magic in its first bytes.
bool WriteMagic(const std::string& path) {
  // Mode r+b writes in place and keeps the file's length, which the rom of exactly the window's
  // size depends on; it does not create a missing file.
  std::FILE* file = std::fopen(path.c_str(), "r+b");
  if (file == nullptr) {
    return false;
  }
  const bool written = std::fwrite(kMagic.data(), 1, kMagic.size(), file) == kMagic.size();
  // The close comes first in the condition so that it runs even after a short write; it also
  // reports an error that buffered writing had put off.
  return std::fclose(file) == 0 && written;
}

class RomDiscSourceTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    roms = std::make_unique<TempDir>();
    imagePath = roms->File(EmulatorImageName);
    // The chain stops at the first file that cannot be written and leaves ready false. The rom
    // named full is made sparse at its final size before the magic goes in, because WriteMagic
    // needs an existing file.
    ready = !roms->Path().empty() && WritePatternFile(imagePath, ImageSize) &&
            test::WriteRomFile(Rom("rom8"), RomSize) &&
            WriteFile(Rom("other"), kMagic + std::string(4092, '\x77')) &&
            WriteFile(Rom("empty"), "") && test::MakeSparseFile(Rom("full"), RomWindowSize) &&
            WriteMagic(Rom("full")) &&
            test::MakeSparseFile(Rom("over"), uint64_t{RomWindowSize} + 1);
  }

  static void TearDownTestSuite() { roms.reset(); }

  // A fatal failure here keeps GoogleTest from running the test body, so no test works on
  // half-written fixtures.
  void SetUp() override { ASSERT_TRUE(ready) << "fixtures could not be written"; }

  static std::string Rom(const char* name) { return roms->File(name); }

  // Reads `length` bytes at `offset` and checks the count and every byte
  // against the disc, and that nothing lands beyond the buffer.
  static void ExpectRead(RomDiscSource& source, int32_t offset, int32_t length, int32_t count,
                         int64_t romSize = RomSize) {
    // The guard bytes also keep the vector non-empty for a length of 0, so Read gets a real buffer
    // there and not null.
    std::vector<uint8_t> buffer(static_cast<size_t>(length) + Guard, Untouched);
    ASSERT_EQ(source.Read(buffer.data(), offset, length), count);
    EXPECT_EQ(FirstWrongByte(buffer.data(), offset, length, romSize), -1);
    EXPECT_EQ(std::vector<uint8_t>(buffer.end() - Guard, buffer.end()),
              std::vector<uint8_t>(Guard, Untouched));
  }

  static inline std::unique_ptr<TempDir> roms;
  static inline std::string imagePath;
  static inline bool ready = false;
};

TEST_F(RomDiscSourceTest, MapsTheWindowToTheRom) {
  RecordingSink log;
  RomDiscSource source(log, imagePath);
  ASSERT_TRUE(source.Open(Rom("rom8").c_str()));

  constexpr int32_t Start = RomWindowStart;
  constexpr int32_t End = RomWindowEnd;
  constexpr int32_t Image = static_cast<int32_t>(ImageSize);
  constexpr int32_t RomEnd = Start + static_cast<int32_t>(RomSize);
  struct Case {
    const char* name;
    int32_t offset;
    int32_t length;
    int32_t count;
  };
  // A count is the part of the request before the disc's end. Across the rom's end, 100 bytes come
  // from the rom and 900 from the window's fill. The case over both ends starts 10 before the
  // window's end and asks for 90 bytes more than the disc has from there, so its count is those 10
  // plus the image's remainder. INT32_MAX - 100 plus 1000 does not fit 32 bits and must still give
  // 0, as must a valid request for no bytes.
  const Case cases[] = {
      {"wholly before the window", 1000, 4096, 4096},
      {"ending at the window start", Start - 4096, 4096, 4096},
      {"at the window start", Start, 4096, 4096},
      {"inside the rom", Start + 123457, 5000, 5000},
      {"across the rom end", RomEnd - 100, 1000, 1000},
      {"past the rom end", RomEnd + 5000, 4096, 4096},
      {"across the window start", Start - 300, 1000, 1000},
      {"across the window end", End - 300, 1000, 1000},
      {"at the window end", End, 4096, 4096},
      {"the whole window and a little more", Start - 10, RomWindowSize + 20, RomWindowSize + 20},
      {"across the image end", Image - 100, 1000, 100},
      {"across the window end and the image end", End - 10, Image - End + 100, Image - End + 10},
      {"beyond the image end", Image + 10, 100, 0},
      {"ending beyond 2 GiB", INT32_MAX - 100, 1000, 0},
      {"a cache fill from offset 0", 0, static_cast<int32_t>(64 * MiB), Image},
      {"nothing inside the window", Start + 10, 0, 0},
      {"nothing at the window start", Start, 0, 0},
      {"nothing at offset 0", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRead(source, c.offset, c.length, c.count);
  }
  EXPECT_EQ(log.Failures(), "");
}

TEST_F(RomDiscSourceTest, AnImageEndingBeforeTheWindowReadsAsZerosUpToIt) {
  // A short image instead of the suite's.
  constexpr int32_t ShortImage = 1 << 20;
  TempDir shortFolder;
  const std::string shortImage = shortFolder.File(EmulatorImageName);
  ASSERT_TRUE(WritePatternFile(shortImage, ShortImage));
  RecordingSink log;
  RomDiscSource source(log, shortImage);
  ASSERT_TRUE(source.Open(Rom("rom8").c_str()));

  // Zeros between the image's end and the window.
  const int32_t offset = ShortImage - 100;
  // Covers 100 image bytes, the zero gap and the rom's first 4096 bytes. The full length is
  // expected back although the image stops after the first 100, because the window still lies
  // ahead.
  const int32_t length = RomWindowStart - offset + 4096;
  std::vector<uint8_t> buffer(static_cast<size_t>(length), Untouched);
  ASSERT_EQ(source.Read(buffer.data(), offset, length), length);
  EXPECT_EQ(test::FirstDifference(buffer.data(),
                                  test::RomDiscBytes({ShortImage, 0, RomSize, 0}, offset, length)),
            -1);
}

// A request may reach past 2 GiB: its end must not wrap and make the window
// come from the image. Only the pages that receive bytes are ever touched.
TEST_F(RomDiscSourceTest, RequestEndingBeyondTwoGibibytes) {
  const test::LargeBuffer memory(INT32_MAX);
  if (memory.Data() == nullptr) {
    GTEST_SKIP() << "no room for a buffer of 2 GiB";
  }
  RecordingSink log;
  RomDiscSource source(log, imagePath);
  ASSERT_TRUE(source.Open(Rom("rom8").c_str()));

  const int32_t offset = RomWindowStart - 10;
  // Equal to ImageSize - offset: 10 bytes before the window, its 32 MiB, then the image's bytes
  // after it. The request is far longer, so the image's end sets the count.
  const int64_t count = 10 + RomWindowSize + (ImageSize - RomWindowEnd);
  uint8_t* bytes = memory.Data();
  EXPECT_EQ(source.Read(bytes, offset, INT32_MAX), count);
  EXPECT_EQ(FirstWrongByte(bytes, offset, count, RomSize), -1);
}

TEST_F(RomDiscSourceTest, OpeningChecksBothFilesAndTheRomSize) {
  const test::UnmeasurableFile pipe;
  ASSERT_FALSE(pipe.Path().empty());
  const std::string unmeasurable = pipe.Path();

  struct Case {
    const char* name;
    std::string rom;
    bool opens;
    std::string message;  // the failures; an opened rom is told as progress
  };
  const std::string openFailure = "Error opening N64 Rom file\n";
  // The window is 32 * 1048576 = 33554432 bytes: a rom of just that size opens, and one byte more
  // is refused with both figures in the message.
  const Case cases[] = {
      {"rom of the window's size", Rom("full"), true, ""},
      {"empty rom", Rom("empty"), false,
       "Error opening N64 Rom file\n"
       "\"" +
           Rom("empty") + "\" is empty (0 bytes); choose the file that holds the game\n"},
      {"small rom", Rom("other"), true, ""},
      {"rom one byte too big", Rom("over"), false,
       "Error Rom is too big\nThe rom " + Rom("over") +
           " is 33554433 bytes; at most 33554432 bytes (32 MiB) fit the disc's rom window\n"},
      {"missing rom", Rom("missing"), false,
       openFailure + "The rom " + Rom("missing") +
           " (\"N64 Rom Name\") could not be opened (No such file or directory)\n"},
      {"no rom name", "", false,
       openFailure + "No rom is chosen: \"N64 Rom Name\" is empty; choose the rom to serve\n"},
      {"rom that is a folder", roms->Path(), false,
       openFailure + "The rom " + roms->Path() +
           " (\"N64 Rom Name\") could not be opened (Is a directory)\n"},
      {"rom that cannot be measured", unmeasurable, false,
       openFailure + "The size of the rom " + unmeasurable +
           " (\"N64 Rom Name\") cannot be read: choose a rom file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Counted before the source exists, so that the later counts are compared with a state in
    // which it holds nothing. The inner block destroys the source before the last of them.
    const int descriptors = test::OpenHandleCount();
    {
      RecordingSink log;
      RomDiscSource source(log, imagePath);
      EXPECT_EQ(source.Open(c.rom.c_str()), c.opens);
      EXPECT_EQ(log.Failures(), c.message);
      if (!c.opens) {
        EXPECT_EQ(log.Text(), c.message);
      }
      // The size is the image's, whatever the rom.
      EXPECT_EQ(source.GetSize(), c.opens ? ImageSize : -1);
      EXPECT_EQ(source.GetBlockCount(), c.opens ? ImageSize / 512 : -1);
      if (!c.opens) {
        EXPECT_EQ(test::OpenHandleCount(), descriptors) << "a failed open holds a file";
      }
    }
    EXPECT_EQ(test::OpenHandleCount(), descriptors) << "a destroyed source holds a file";
  }

  RecordingSink log;
  RomDiscSource source(log, imagePath);
  // A null name fails without a word in the log, unlike the empty name above, which is told as no
  // rom chosen.
  EXPECT_FALSE(source.Open(nullptr));
  EXPECT_EQ(log.Text(), "");
}

TEST_F(RomDiscSourceTest, MissingImageIsReportedFirst) {
  TempDir emptyFolder;
  const std::string absentImage = emptyFolder.File(EmulatorImageName);
  // The same image message is expected for a missing rom and for a good one, which shows that the
  // image is checked before the rom.
  for (const std::string& rom : {Rom("missing"), Rom("rom8")}) {
    SCOPED_TRACE(rom);
    const int descriptors = test::OpenHandleCount();
    RecordingSink log;
    RomDiscSource source(log, absentImage);
    EXPECT_FALSE(source.Open(rom.c_str()));
    EXPECT_EQ(log.Text(), "Error opening N64 Disc file\nThe emulator image " + absentImage +
                              " could not be opened (No such file or directory); put "
                              "\"n64emu.gcm\" there\n");
    EXPECT_EQ(log.Failures(), log.Text());
    EXPECT_EQ(source.GetSize(), -1);
    EXPECT_EQ(test::OpenHandleCount(), descriptors);
  }
}

// A folder that could not be had names no image: nothing opens, and the
// rom is not looked at.
TEST_F(RomDiscSourceTest, NoImagePathOpensNothing) {
  RecordingSink log;
  RomDiscSource source(log, "");
  EXPECT_FALSE(source.Open(Rom("rom8").c_str()));
  EXPECT_EQ(source.GetSize(), -1);
  EXPECT_EQ(log.Text(), "");
}

TEST_F(RomDiscSourceTest, ClosedSourceRefusesReads) {
  RecordingSink log;
  RomDiscSource source(log, imagePath);
  std::vector<uint8_t> buffer(64, Untouched);
  // Before the first open, reads outside and inside the window give -1 and leave the buffer alone,
  // and closing still returns true.
  EXPECT_EQ(source.Read(buffer.data(), 0, 64), -1);
  EXPECT_EQ(source.Read(buffer.data(), RomWindowStart, 64), -1);
  EXPECT_EQ(source.GetSize(), -1);
  EXPECT_EQ(source.GetBlockCount(), -1);
  EXPECT_TRUE(source.Close());
  EXPECT_EQ(buffer, std::vector<uint8_t>(64, Untouched));

  ASSERT_TRUE(source.Open(Rom("rom8").c_str()));
  struct Case {
    const char* name;
    bool withBuffer;
    int32_t offset;
    int32_t length;
  };
  // One argument is bad in each row while the others are valid, so each check must refuse on its
  // own, before anything is written.
  const Case badReads[] = {
      {"missing buffer", false, RomWindowStart, 64},
      {"negative offset", true, -1, 64},
      {"most negative offset", true, INT32_MIN, 64},
      {"negative length", true, RomWindowStart, -1},
  };
  for (const Case& c : badReads) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(source.Read(c.withBuffer ? buffer.data() : nullptr, c.offset, c.length), -1);
    EXPECT_EQ(buffer, std::vector<uint8_t>(64, Untouched));
  }

  const int descriptors = test::OpenHandleCount();
  EXPECT_TRUE(source.Close());
  // An open source holds two handles, one for the image and one for the rom, and Close gives both
  // back.
  EXPECT_EQ(test::OpenHandleCount(), descriptors - 2);
  EXPECT_EQ(source.Read(buffer.data(), 0, 64), -1);
  EXPECT_EQ(source.GetSize(), -1);
  EXPECT_TRUE(source.Close());
  EXPECT_EQ(log.Failures(), "");
}

TEST_F(RomDiscSourceTest, StaysOnTheFirstRomUntilClosed) {
  RecordingSink log;
  RomDiscSource source(log, imagePath);
  ASSERT_TRUE(source.Open(Rom("rom8").c_str()));
  // While a rom is open, Open returns true even for a missing file or null, so true does not mean
  // that the named rom was taken.
  EXPECT_TRUE(source.Open(Rom("other").c_str()));
  EXPECT_TRUE(source.Open(Rom("missing").c_str()));
  EXPECT_TRUE(source.Open(nullptr));
  ExpectRead(source, RomWindowStart, 8192, 8192);
  // The first open's line alone: the others keep the rom and say nothing.
  EXPECT_EQ(log.Failures(), "");
  const std::string text = log.Text();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;

  // After a close the next open takes the new rom: the magic, then 0x77.
  ASSERT_TRUE(source.Close());
  ASSERT_TRUE(source.Open(Rom("other").c_str()));
  std::vector<uint8_t> buffer(8192);
  ASSERT_EQ(source.Read(buffer.data(), RomWindowStart, 8192), 8192);
  // Grows from the 4 magic bytes to the rom's 4096 with 0x77, then to 8192 with 0xFF, the fill of
  // the window past the rom's end.
  std::vector<uint8_t> expected(kMagic.begin(), kMagic.end());
  expected.resize(4096, 0x77);
  expected.resize(8192, 0xFF);
  EXPECT_EQ(buffer, expected);
}

}  // namespace
}  // namespace tarnwick
