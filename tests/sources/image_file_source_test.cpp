// The plain image file source: closed and failed opens, bad arguments, sizes, reads at every place.
#include "sources/image_file_source.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_stream.h"
#include "support/system_fixtures.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

using test::PatternByte;
using test::TempDir;
using test::WriteFile;
using test::WritePatternFile;

constexpr uint8_t Untouched = 0xC3;

// Index of the first of `count` bytes that differs from the pattern at
// `offset`, or -1 when all match.
int64_t FirstMismatch(const std::vector<uint8_t>& bytes, int64_t offset, int64_t count) {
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
  for (ImageFileSource* source : {&fresh, &reopened}) {
    std::vector<uint8_t> buffer(16, Untouched);
    EXPECT_EQ(source->GetSize(), -1);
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
  EXPECT_FALSE(source.Open(dir.Path().c_str()));
  EXPECT_EQ(source.GetSize(), -1);
  EXPECT_TRUE(source.Open(path.c_str()));
  EXPECT_EQ(source.GetSize(), 1000);
}

TEST(ImageFileSource, OpenOnOpenSourceKeepsFirstFile) {
  TempDir dir;
  const std::string first = dir.File("first.bin");
  const std::string second = dir.File("second.bin");
  ASSERT_TRUE(WritePatternFile(first, 3000));
  ASSERT_TRUE(WriteFile(second, std::string(5000, '\x77')));

  ImageFileSource source;
  ASSERT_TRUE(source.Open(first.c_str()));
  EXPECT_TRUE(source.Open(second.c_str()));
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
  const Case cases[] = {{0, 0}, {511, 0}, {512, 1}, {1000, 1}, {1024, 2}, {70000, 136}};
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileSize);
    const std::string path = dir.File("image" + std::to_string(c.fileSize));
    ASSERT_TRUE(WritePatternFile(path, c.fileSize));
    ImageFileSource source;
    ASSERT_TRUE(source.Open(path.c_str()));
    EXPECT_EQ(source.GetSize(), static_cast<int32_t>(c.fileSize));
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
  const Case cases[] = {
      {0, 1000, 1000}, {900, 1024, 100}, {999, 1, 1},          {1000, 10, 0},
      {5000, 10, 0},   {0, 0, 0},        {INT32_MAX, 1024, 0}, {123, 456, 456},
  };
  // Out of order on purpose: every read finds its own place.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << " length " << c.length);
    std::vector<uint8_t> buffer(static_cast<size_t>(c.length) + 1);
    ASSERT_EQ(source.Read(buffer.data(), c.offset, c.length), c.count);
    EXPECT_EQ(FirstMismatch(buffer, c.offset, c.count), -1);
  }
}

TEST(ImageFileSource, GetSizeKeepsTheReadPosition) {
  TempDir dir;
  const std::string path = dir.File("image.bin");
  ASSERT_TRUE(WritePatternFile(path, 2000));
  ImageFileSource source;
  ASSERT_TRUE(source.Open(path.c_str()));

  std::vector<uint8_t> buffer(100);
  ASSERT_EQ(source.Read(buffer.data(), 0, 100), 100);
  EXPECT_EQ(source.GetSize(), 2000);
  ASSERT_EQ(source.Read(buffer.data(), 100, 100), 100);
  EXPECT_EQ(FirstMismatch(buffer, 100, 100), -1);
  EXPECT_EQ(source.GetSize(), 2000);
  EXPECT_EQ(source.GetSize(), 2000);
}

// A stream that cannot be positioned must not hand out bytes from wherever
// it happens to be.
TEST(ImageFileSource, UnseekableStreamDeliversNothing) {
  test::UnmeasurableFile pipe;
  ASSERT_FALSE(pipe.Path().empty());
  const std::string path = pipe.Path();
  {
    ImageFileSource source;
    ASSERT_TRUE(source.Open(path.c_str()));
    ASSERT_TRUE(pipe.Put("0123456789abcdef"));
    EXPECT_EQ(source.GetSize(), -1);
    EXPECT_EQ(source.GetBlockCount(), -1);
    std::vector<uint8_t> buffer(8, Untouched);
    EXPECT_EQ(source.Read(buffer.data(), 4, 8), 0);
    EXPECT_EQ(buffer, std::vector<uint8_t>(8, Untouched));
  }
}

// A sparse file just over 2 GiB: only the bytes around the 2 GiB mark are
// written, everything else reads as zero.
TEST(ImageFileSource, FileOfTwoGibibytesAndMore) {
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
    std::FILE* file = made ? std::fopen(path.c_str(), "r+b") : nullptr;
    if (file != nullptr) {
      made = SeekStream(file, PatternFrom) &&
             std::fwrite(pattern.data(), 1, pattern.size(), file) == pattern.size();
      made = std::fclose(file) == 0 && made;
    }
    if (!made || file == nullptr) {
      GTEST_SKIP() << "no room for a sparse file of 2 GiB";
    }
  }
  auto expected = [&](int64_t position) -> uint8_t {
    return position >= PatternFrom ? PatternByte(static_cast<uint64_t>(position)) : 0;
  };

  ImageFileSource source;
  ASSERT_TRUE(source.Open(path.c_str()));
  EXPECT_EQ(source.GetSize(), INT32_MAX);
  EXPECT_EQ(source.GetBlockCount(), INT32_MAX / 512);

  struct Case {
    int32_t offset;
    int32_t length;
    int32_t count;
  };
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
