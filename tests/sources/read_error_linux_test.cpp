// Reads that fail with an I/O error, not at a file's end: the sources report
// -1. /proc/self/mem stands in for a failing file: it opens as a plain
// file, and its bytes at an unmapped address fail with EIO.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "sources/image_file_source.h"
#include "sources/rom_disc_source.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::PatternByte;
using test::RecordingSink;
using test::TempDir;
using test::WritePatternFile;

constexpr char kMemory[] = "/proc/self/mem";
// Page 0 is never mapped, so these bytes always fail.
constexpr int32_t kUnmapped = 0;
constexpr int32_t kPage = 4096;

// One patterned page mapped at a fixed low address, which a 32-bit offset
// reaches, with an unmapped page after it.
class ReadablePage {
 public:
  static constexpr int32_t kAddress = 0x10000000;

  ReadablePage() {
    void* wanted = reinterpret_cast<void*>(static_cast<uintptr_t>(kAddress));
    void* got = mmap(wanted, 2 * kPage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (got == MAP_FAILED) {
      return;
    }
    if (got != wanted) {
      munmap(got, 2 * kPage);
      return;
    }
    munmap(static_cast<uint8_t*>(got) + kPage, kPage);
    auto* bytes = static_cast<uint8_t*>(got);
    for (int32_t i = 0; i < kPage; ++i) {
      bytes[i] = PatternByte(static_cast<uint64_t>(kAddress + i));
    }
    mapped = true;
  }
  ~ReadablePage() {
    if (mapped) {
      munmap(reinterpret_cast<void*>(static_cast<uintptr_t>(kAddress)), kPage);
    }
  }
  ReadablePage(const ReadablePage&) = delete;
  ReadablePage& operator=(const ReadablePage&) = delete;

  bool mapped = false;
};

TEST(ImageFileSourceReadError, AFailedReadIsMinusOneAndTheNextReadTriesAgain) {
  const ReadablePage page;
  if (!page.mapped) {
    GTEST_SKIP() << "no page can be mapped at " << ReadablePage::kAddress;
  }
  ImageFileSource source;
  ASSERT_TRUE(source.Open(kMemory));

  struct Case {
    const char* name;
    int32_t offset;
    int32_t length;
    int32_t count;
  };
  // In this order: each good read follows a failed one on the same stream.
  const Case cases[] = {
      {"an unmapped page", kUnmapped, kPage, -1},
      {"the readable page", ReadablePage::kAddress, kPage, kPage},
      {"a read that fails after some bytes", ReadablePage::kAddress + kPage - 96, 200, -1},
      {"a part of the readable page", ReadablePage::kAddress + 100, 100, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> buffer(static_cast<size_t>(c.length));
    ASSERT_EQ(source.Read(buffer.data(), c.offset, c.length), c.count);
    for (int32_t i = 0; i < c.count; ++i) {
      ASSERT_EQ(buffer[static_cast<size_t>(i)], PatternByte(static_cast<uint64_t>(c.offset + i)))
          << "byte " << i;
    }
  }
}

// The rom or the emulator image fails; the other is a plain file.
TEST(RomDiscSourceReadError, AFailureOfEitherFileFailsTheRead) {
  TempDir dir;
  const std::string image = dir.File(EmulatorImageName);
  const std::string rom = dir.File("rom");
  ASSERT_TRUE(test::WriteRomFile(rom, 8192, 9));

  constexpr int32_t kImageSize = 64 * 1024;
  struct Case {
    const char* name;
    bool imageFails;  // else the rom fails
    int32_t offset;
    int32_t length;
    int32_t count;
  };
  const Case cases[] = {
      {"the rom fails inside the window", false, RomWindowStart, 4096, -1},
      {"the rom fails after the image's zeros", false, RomWindowStart - 4096, 8192, -1},
      {"outside the window the rom is not read", false, 1000, 4096, 4096},
      {"the image fails before the window", true, kUnmapped, 4096, -1},
      {"inside the window the image is not read", true, RomWindowStart, 4096, 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(image.c_str());
    if (c.imageFails) {
      std::error_code error;
      fs::create_symlink(kMemory, image, error);
      ASSERT_FALSE(error) << error.message();
    } else {
      ASSERT_TRUE(WritePatternFile(image, kImageSize));
    }
    RecordingSink log;
    RomDiscSource source(log, image);
    if (!c.imageFails) {
      // The memory file measures 0 bytes: the rom's checks at the open now
      // refuse it before any read of the window could fail.
      EXPECT_FALSE(source.Open(kMemory));
      EXPECT_NE(log.Failures().find("is empty (0 bytes)"), std::string::npos) << log.Text();
      continue;
    }
    ASSERT_TRUE(source.Open(rom.c_str())) << log.Text();

    std::vector<uint8_t> buffer(static_cast<size_t>(c.length));
    ASSERT_EQ(source.Read(buffer.data(), c.offset, c.length), c.count);
    for (int32_t i = 0; i < c.count; ++i) {
      const int64_t position = int64_t{c.offset} + i;
      const uint8_t expected =
          c.imageFails ? test::RomByte(static_cast<uint64_t>(position - RomWindowStart), 9)
                       : PatternByte(static_cast<uint64_t>(position));
      ASSERT_EQ(buffer[static_cast<size_t>(i)], expected) << "disc offset " << position;
    }
    EXPECT_EQ(log.Failures(), "");
  }
}

}  // namespace
}  // namespace tarnwick
