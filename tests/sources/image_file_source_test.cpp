// The plain image file source: closed and failed opens, bad arguments, sizes, reads at every place.
#include "sources/image_file_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "support/system_fixtures.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

using test::PatternByte;
using test::TempDir;
using test::WriteFile;
using test::WritePatternFile;

// Runs the image file source against real files, from empty to just over 2 GiB, and against a pipe
// and ranges that fail. Most files hold PatternByte of each position, so bytes taken from a wrong
// place show up in FirstMismatch. Buffers filled with this value beforehand show writes where
// nothing should be delivered. Throughout, -1 means failure, while a count below the length asked
// for, down to 0, means that the readable bytes ended.
constexpr uint8_t Untouched = 0xC3;

// Index of the first of `count` bytes that differs from the pattern at
// `offset`, or -1 when all match.
int64_t FirstMismatch(const std::vector<uint8_t>& bytes, int64_t offset, int64_t count) {
  // A count of 0 or less compares nothing and gives -1, the same as a full match.
  for (int64_t i = 0; i < count; ++i) {
    if (bytes[static_cast<size_t>(i)] != PatternByte(static_cast<uint64_t>(offset + i))) {
      return i;
    }
  }
  return -1;
}

TEST(ImageFileSource, ClosedSourceRefusesEverything) {
  TempDir dir;
  const std::string path = dir.File("image.bin");
  ASSERT_TRUE(WritePatternFile(path, 4096));

  ImageFileSource fresh;
  ImageFileSource reopened;
  ASSERT_TRUE(reopened.Open(path.c_str()));
  ASSERT_TRUE(reopened.Close());
  // One source was never opened and the other was opened and closed; both must answer alike, and
  // closing either again still succeeds.
  for (ImageFileSource* source : {&fresh, &reopened}) {
    std::vector<uint8_t> buffer(16, Untouched);
    EXPECT_EQ(source->GetSize(), -1);
    EXPECT_EQ(source->FullSize(), -1);
    EXPECT_EQ(source->GetBlockCount(), -1);
    EXPECT_EQ(source->Read(buffer.data(), 0, 16), -1);
    EXPECT_EQ(buffer, std::vector<uint8_t>(16, Untouched));
    EXPECT_TRUE(source->Close());
  }
}

TEST(ImageFileSource, FailedOpenLeavesSourceClosed) {
  TempDir dir;
  const std::string path = dir.File("image.bin");
  ASSERT_TRUE(WritePatternFile(path, 1000));

  ImageFileSource source;
  EXPECT_FALSE(source.Open(nullptr));
  EXPECT_FALSE(source.Open(dir.File("missing.bin").c_str()));
  // Linux lets a folder be opened for reading, so a successful system open alone does not prove
  // that the path is a file.
  EXPECT_FALSE(source.Open(dir.Path().c_str()));
  EXPECT_EQ(source.GetSize(), -1);
  // The same object is used after three failures, which shows that a failed open leaves nothing
  // that blocks a later one.
  EXPECT_TRUE(source.Open(path.c_str()));
  EXPECT_EQ(source.GetSize(), 1000);
}

TEST(ImageFileSource, OpenOnOpenSourceKeepsFirstFile) {
  TempDir dir;
  const std::string first = dir.File("first.bin");
  const std::string second = dir.File("second.bin");
  ASSERT_TRUE(WritePatternFile(first, 3000));
  // Another size and one constant byte, so that a switch to this file would show in both the size
  // and the data.
  ASSERT_TRUE(WriteFile(second, std::string(5000, '\x77')));

  ImageFileSource source;
  ASSERT_TRUE(source.Open(first.c_str()));
  EXPECT_TRUE(source.Open(second.c_str()));
  // On an open source, true says that a file is open, not that this path was opened; even a null
  // or missing path makes no difference.
  EXPECT_TRUE(source.Open(nullptr));
  EXPECT_TRUE(source.Open(dir.File("missing.bin").c_str()));
  EXPECT_EQ(source.GetSize(), 3000);
  std::vector<uint8_t> buffer(512);
  ASSERT_EQ(source.Read(buffer.data(), 1000, 512), 512);
  EXPECT_EQ(FirstMismatch(buffer, 1000, 512), -1);
}

TEST(ImageFileSource, BadArgumentsReadNothing) {
  TempDir dir;
  const std::string path = dir.File("image.bin");
  ASSERT_TRUE(WritePatternFile(path, 1000));
  ImageFileSource source;
  ASSERT_TRUE(source.Open(path.c_str()));

  struct Case {
    const char* name;
    bool withBuffer;
    int32_t offset;
    int32_t length;
  };
  const Case cases[] = {
      {"missing buffer", false, 0, 16},
      {"negative offset", true, -1, 16},
      {"most negative offset", true, INT32_MIN, 16},
      {"negative length", true, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> buffer(16, Untouched);
    EXPECT_EQ(source.Read(c.withBuffer ? buffer.data() : nullptr, c.offset, c.length), -1);
    EXPECT_EQ(buffer, std::vector<uint8_t>(16, Untouched));
  }
  // The refused reads left the source usable.
  std::vector<uint8_t> buffer(16);
  ASSERT_EQ(source.Read(buffer.data(), 0, 16), 16);
  EXPECT_EQ(FirstMismatch(buffer, 0, 16), -1);
}

TEST(ImageFileSource, SizeAndBlockCount) {
  struct Case {
    uint64_t fileSize;
    int32_t blocks;
  };
  // Blocks are whole 512-byte units, rounded down: 70000 bytes hold 136 of them (69632 bytes), and
  // the remaining 368 do not count.
  const Case cases[] = {{0, 0}, {511, 0}, {512, 1}, {1000, 1}, {1024, 2}, {70000, 136}};
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileSize);
    const std::string path = dir.File("image" + std::to_string(c.fileSize));
    ASSERT_TRUE(WritePatternFile(path, c.fileSize));
    ImageFileSource source;
    ASSERT_TRUE(source.Open(path.c_str()));
    EXPECT_EQ(source.GetSize(), static_cast<int32_t>(c.fileSize));
    EXPECT_EQ(source.FullSize(), static_cast<int64_t>(c.fileSize));
    EXPECT_EQ(source.GetBlockCount(), c.blocks);
  }
}

TEST(ImageFileSource, ReadsWhatTheFileHolds) {
  TempDir dir;
  const std::string path = dir.File("image.bin");
  ASSERT_TRUE(WritePatternFile(path, 1000));
  ImageFileSource source;
  ASSERT_TRUE(source.Open(path.c_str()));

  struct Case {
    int32_t offset;
    int32_t length;
    int32_t count;
  };
  // The count is cut at the end of the file: from offset 900 of 1000 only 100 bytes remain.
  // Starting at or past the end is a success with 0 bytes. INT32_MAX + 1024 does not fit in 32
  // bits, so the end of a read must not be computed in that width.
  const Case cases[] = {
      {0, 1000, 1000}, {900, 1024, 100}, {999, 1, 1},          {1000, 10, 0},
      {5000, 10, 0},   {0, 0, 0},        {INT32_MAX, 1024, 0}, {123, 456, 456},
  };
  // Out of order on purpose: every read finds its own place.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << " length " << c.length);
    // The extra byte keeps the pointer valid for the zero-length case: an empty vector may return
    // null, which the source refuses with -1 instead of 0.
    std::vector<uint8_t> buffer(static_cast<size_t>(c.length) + 1);
    ASSERT_EQ(source.Read(buffer.data(), c.offset, c.length), c.count);
    EXPECT_EQ(FirstMismatch(buffer, c.offset, c.count), -1);
  }
}

// Sizing and reads at scattered offsets, in any order: each read finds its
// own place, whatever came before it.
TEST(ImageFileSource, SizingAndReadsInterleave) {
  TempDir dir;
  const std::string path = dir.File("image.bin");
  ASSERT_TRUE(WritePatternFile(path, 2000));
  ImageFileSource source;
  ASSERT_TRUE(source.Open(path.c_str()));

  struct Step {
    const char* name;
    bool size;  // GetSize, else a read
    int32_t offset;
    int32_t length;
    int32_t count;  // the size, or the bytes read
  };
  // The order matters. If sizing moved a shared file position to the end, or a read past the end
  // left it there, the next read would deliver nothing unless it set its own place.
  const Step steps[] = {
      {"the start", false, 0, 100, 100},
      {"the size after a read", true, 0, 0, 2000},
      {"the next bytes after the size", false, 100, 100, 100},
      {"the size twice", true, 0, 0, 2000},
      {"again", true, 0, 0, 2000},
      {"the middle", false, 1000, 24, 24},
      {"back to the start", false, 0, 16, 16},
      {"across the end", false, 1900, 1024, 100},
      {"just after the end", false, 2000, 1, 0},
      {"far past the end", false, 1 << 30, 1024, 0},
      {"the middle after the end", false, 1024, 512, 512},
      {"the size after the end", true, 0, 0, 2000},
      {"the last byte", false, 1999, 1, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.size) {
      EXPECT_EQ(source.GetSize(), step.count);
      continue;
    }
    std::vector<uint8_t> buffer(static_cast<size_t>(step.length), Untouched);
    // This has to stop the test on a mismatch, because the split of the buffer below relies on the
    // count lying within it.
    ASSERT_EQ(source.Read(buffer.data(), step.offset, step.length), step.count);
    EXPECT_EQ(FirstMismatch(buffer, step.offset, step.count), -1);
    // Nothing is put where the file has no bytes.
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + step.count, buffer.end()),
              std::vector<uint8_t>(static_cast<size_t>(step.length - step.count), Untouched));
  }
}

// A read that the system fails, here because its bytes cannot be put where
// they are asked to go, is -1, also after some bytes went there; the next
// read works.
TEST(ImageFileSource, AFailedSystemReadIsMinusOne) {
  constexpr int32_t kWritable = 3000;
  TempDir dir;
  const std::string path = dir.File("image.bin");
  ASSERT_TRUE(WritePatternFile(path, 64 * 1024));
  // The read-only page begins right behind the buffer, so Data() + 3000 is the first address that
  // cannot be written.
  const test::BufferBeforeReadOnlyPage memory(kWritable);
  ASSERT_NE(memory.Data(), nullptr);
  ImageFileSource source;
  ASSERT_TRUE(source.Open(path.c_str()));

  struct Case {
    const char* name;
    int32_t into;  // where in the buffer the bytes go
    int32_t offset;
    int32_t length;
    int32_t count;
  };
  // The file is 64 KiB, so no case reaches its end. A read of 3100 bytes can place 3000 before it
  // fails, yet must not return 3000, because a short count would tell the caller that the file
  // ended there.
  const Case cases[] = {
      {"every byte into the read-only page", kWritable, 0, 100, -1},
      {"the buffer's bytes, then the read-only page's", 0, 1000, kWritable + 100, -1},
      {"the buffer's bytes alone", 0, 1000, kWritable, kWritable},
      {"one byte into the read-only page", 0, 7, kWritable + 1, -1},
      {"the buffer's last byte", kWritable - 1, 4095, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t* into = memory.Data() + c.into;
    ASSERT_EQ(source.Read(into, c.offset, c.length), c.count);
    // For the failing cases the count is -1, so the loop does not run and the partly written bytes
    // stay unchecked.
    for (int32_t i = 0; i < c.count; ++i) {
      ASSERT_EQ(into[i], PatternByte(static_cast<uint64_t>(c.offset + i))) << "byte " << i;
    }
  }
}

// A range of the file that fails to read, as a bad range of a disk does:
// every read that touches it fails, and every other read delivers its bytes,
// also the ones that share a page or a 4 KiB stretch with the bad range.
TEST(ImageFileSource, AFailingRangeFailsOnlyTheReadsThatTouchIt) {
  constexpr int32_t kFileSize = 16384;
  // The bad bytes are 5000 to 7999. They lie inside the 4 KiB stretch from 4096 to 8191, with
  // readable bytes on both sides, so a source that read whole stretches would fail its neighbours
  // too.
  constexpr int32_t kBadFrom = 5000;
  constexpr int32_t kBadCount = 3000;
  TempDir dir;
  const std::string path = dir.File("image.bin");
  ASSERT_TRUE(WritePatternFile(path, kFileSize));
  // The range is locked for as long as this object lives, so it must outlast the reads below.
  const test::LockedRange bad(path, kBadFrom, kBadCount);
  if (!bad.Active()) {
    GTEST_SKIP() << "no range of a file can be made to fail to read here (locked bytes still "
                    "read under Wine, and Linux locks are advisory)";
  }
  ImageFileSource source;
  ASSERT_TRUE(source.Open(path.c_str()));

  struct Case {
    const char* name;
    int32_t offset;
    int32_t length;
    int32_t count;
  };
  // The edges are exact: 904 bytes from 4096 end at 4999 and succeed, while 905 include byte 5000
  // and fail. Likewise 8000 is the first good byte after the range, and a read from 7999 fails.
  const Case cases[] = {
      {"the block before, in the same 4 KiB", 4096, kBadFrom - 4096, kBadFrom - 4096},
      {"a read ending on the bad range's first byte", 4096, kBadFrom - 4096 + 1, -1},
      {"inside the bad range", kBadFrom + 100, 100, -1},
      {"the bytes right after it", kBadFrom + kBadCount, 192, 192},
      {"a read starting on its last byte", kBadFrom + kBadCount - 1, 100, -1},
      {"the start of the file", 0, 1024, 1024},
      {"the end of the file", kFileSize - 1024, 2048, 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> buffer(static_cast<size_t>(c.length));
    ASSERT_EQ(source.Read(buffer.data(), c.offset, c.length), c.count);
    EXPECT_EQ(FirstMismatch(buffer, c.offset, std::max(c.count, 0)), -1);
  }
}

// A file that cannot be read at an offset (a pipe) must not hand out bytes
// from wherever it happens to be: its reads fail.
TEST(ImageFileSource, UnseekableFileDeliversNothing) {
  test::UnmeasurableFile pipe;
  ASSERT_FALSE(pipe.Path().empty());
  const std::string path = pipe.Path();
  {
    // This scope closes the source before the pipe object is destroyed.
    ImageFileSource source;
    ASSERT_TRUE(source.Open(path.c_str()));
    // Bytes are waiting in the pipe, so a source that fell back to reading in sequence would
    // deliver them instead of failing.
    ASSERT_TRUE(pipe.Put("0123456789abcdef"));
    EXPECT_EQ(source.GetSize(), -1);
    EXPECT_EQ(source.GetBlockCount(), -1);
    std::vector<uint8_t> buffer(8, Untouched);
    EXPECT_EQ(source.Read(buffer.data(), 4, 8), -1);
    EXPECT_EQ(buffer, std::vector<uint8_t>(8, Untouched));
    // Offset 0 fails as well, although the front of the pipe would happen to be the right place.
    EXPECT_EQ(source.Read(buffer.data(), 0, 8), -1);
  }
}

// A sparse file just over 2 GiB: only the bytes around the 2 GiB mark are
// written, everything else reads as zero.
TEST(ImageFileSource, FileOfTwoGibibytesAndMore) {
  // The mark is 2147483648, one more than INT32_MAX. The pattern covers 4096 bytes on each side of
  // it, 8192 in all.
  constexpr int64_t Mark = int64_t{1} << 31;
  constexpr int64_t FileSize = Mark + 4096;
  constexpr int64_t PatternFrom = Mark - 4096;
  TempDir dir;
  const std::string path = dir.File("large.bin");
  {
    std::vector<uint8_t> pattern(static_cast<size_t>(FileSize - PatternFrom));
    for (size_t i = 0; i < pattern.size(); ++i) {
      pattern[i] = PatternByte(static_cast<uint64_t>(PatternFrom) + i);
    }
    bool made = test::MakeSparseFile(path, FileSize);
    if (made) {
      // Opening for both input and output keeps the existing file; output alone would cut it to
      // nothing and lose its size.
      std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
      file.seekp(PatternFrom);
      file.write(reinterpret_cast<const char*>(pattern.data()),
                 static_cast<std::streamsize>(pattern.size()));
      file.close();
      // Checked after the close, so that a failure to flush the last bytes, as on a full disk,
      // also counts.
      made = !file.fail();
    }
    if (!made) {
      GTEST_SKIP() << "no room for a sparse file of 2 GiB";
    }
  }
  auto expected = [&](int64_t position) -> uint8_t {
    return position >= PatternFrom ? PatternByte(static_cast<uint64_t>(position)) : 0;
  };

  ImageFileSource source;
  ASSERT_TRUE(source.Open(path.c_str()));
  // The 32-bit size stops at INT32_MAX while FullSize tells the real one. The block count follows
  // the capped size: 2147483647 / 512 = 4194303.
  EXPECT_EQ(source.GetSize(), INT32_MAX);
  EXPECT_EQ(source.FullSize(), FileSize);
  EXPECT_EQ(source.GetBlockCount(), INT32_MAX / 512);

  struct Case {
    int32_t offset;
    int32_t length;
    int32_t count;
  };
  // Reads end at the capped size, not at the end of the file: from INT32_MAX - 10 only 10 bytes
  // come, though thousands follow. The second case crosses from 100 zero bytes into 100 pattern
  // bytes.
  const Case cases[] = {
      {static_cast<int32_t>(PatternFrom), 4000, 4000},
      {static_cast<int32_t>(PatternFrom - 100), 200, 200},
      {INT32_MAX - 10, 100, 10},
      {INT32_MAX, 100, 0},
      {0, 4096, 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << " length " << c.length);
    std::vector<uint8_t> buffer(static_cast<size_t>(c.length), Untouched);
    ASSERT_EQ(source.Read(buffer.data(), c.offset, c.length), c.count);
    for (int32_t i = 0; i < c.count; ++i) {
      ASSERT_EQ(buffer[static_cast<size_t>(i)], expected(int64_t{c.offset} + i)) << "byte " << i;
    }
    // Nothing is put where the disc has no bytes.
    for (int32_t i = c.count; i < c.length; ++i) {
      ASSERT_EQ(buffer[static_cast<size_t>(i)], Untouched) << "byte " << i;
    }
  }
}

}  // namespace
}  // namespace tarnwick
