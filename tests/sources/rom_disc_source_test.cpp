#include "sources/rom_disc_source.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/program_directory.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"

extern char** environ;

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::PatternByte;
using test::ReadFile;
using test::RecordingSink;
using test::TempDir;
using test::WriteFile;
using test::WritePatternFile;

constexpr int64_t MiB = 1 << 20;
// Larger than the window's end, so that bytes after the window exist.
constexpr int64_t ImageSize = 48 * MiB;
constexpr int64_t RomSize = 8 * MiB;
constexpr uint8_t Untouched = 0xC3;
constexpr size_t Guard = 64;

std::string ProgramDirectory() {
  char directory[4096];
  return GetProgramDirectory(directory, sizeof directory) ? directory : "";
}

bool MakeSparseFile(const std::string& path, int64_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) {
    return false;
  }
  const bool sized = ftruncate(fd, size) == 0;
  return close(fd) == 0 && sized;
}

// Every descriptor the process holds; a source that leaks a file shows here.
int OpenDescriptorCount() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

// What the disc holds at `position` with the patterned image and the
// patterned rom of `romSize` bytes; -1 where the image has ended.
int DiscByte(int64_t position, int64_t romSize) {
  if (position >= RomWindowStart && position < RomWindowEnd) {
    const int64_t romOffset = position - RomWindowStart;
    return romOffset < romSize ? PatternByte(static_cast<uint64_t>(romOffset)) : 0xFF;
  }
  return position < ImageSize ? PatternByte(static_cast<uint64_t>(position)) : -1;
}

// Index of the first byte of the `length` bytes read at `offset` that is not
// the disc's, or -1.
int64_t FirstWrongByte(const uint8_t* bytes, int64_t offset, int64_t length, int64_t romSize) {
  for (int64_t i = 0; i < length; ++i) {
    const int expected = DiscByte(offset + i, romSize);
    if (expected >= 0 && bytes[i] != expected) {
      return i;
    }
  }
  return -1;
}

class RomDiscSourceTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    roms = std::make_unique<TempDir>();
    imagePath = ProgramDirectory() + EmulatorImageName;
    ready = !roms->Path().empty() && WritePatternFile(imagePath, ImageSize) &&
            WritePatternFile(Rom("rom8"), RomSize) &&
            WriteFile(Rom("other"), std::string(4096, '\x77')) && WriteFile(Rom("empty"), "") &&
            MakeSparseFile(Rom("full"), RomWindowSize) &&
            MakeSparseFile(Rom("over"), int64_t{RomWindowSize} + 1);
  }

  static void TearDownTestSuite() {
    std::remove(imagePath.c_str());
    roms.reset();
  }

  void SetUp() override { ASSERT_TRUE(ready) << "fixtures could not be written"; }

  static std::string Rom(const char* name) { return roms->File(name); }

  // Reads `length` bytes at `offset` and checks the count and every byte
  // against the disc, and that nothing lands beyond the buffer.
  static void ExpectRead(RomDiscSource& source, int32_t offset, int32_t length, int32_t count,
                         int64_t romSize = RomSize) {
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
  RomDiscSource source(log);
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
  EXPECT_EQ(log.Text(), "");
}

TEST_F(RomDiscSourceTest, AnImageEndingBeforeTheWindowReadsAsZerosUpToIt) {
  // The source keeps the image it opened: a short one stands in for the
  // suite's image while it is opened.
  constexpr int32_t ShortImage = 1 << 20;
  const std::string full = imagePath + ".full";
  ASSERT_TRUE(WritePatternFile(imagePath + ".short", ShortImage));
  ASSERT_EQ(std::rename(imagePath.c_str(), full.c_str()), 0);
  ASSERT_EQ(std::rename((imagePath + ".short").c_str(), imagePath.c_str()), 0);
  RecordingSink log;
  RomDiscSource source(log);
  const bool opened = source.Open(Rom("rom8").c_str());
  ASSERT_EQ(std::rename(full.c_str(), imagePath.c_str()), 0);
  ASSERT_TRUE(opened);

  const int32_t offset = ShortImage - 100;
  const int32_t length = RomWindowStart - offset + 4096;
  std::vector<uint8_t> buffer(static_cast<size_t>(length), Untouched);
  ASSERT_EQ(source.Read(buffer.data(), offset, length), length);
  for (int32_t i = 0; i < length; ++i) {
    const int64_t position = int64_t{offset} + i;
    const int expected = position < ShortImage ? PatternByte(static_cast<uint64_t>(position))
                         : position < RomWindowStart ? 0
                                                     : DiscByte(position, RomSize);
    ASSERT_EQ(buffer[static_cast<size_t>(i)], expected) << "disc offset " << position;
  }
}

// A request may reach past 2 GiB: its end must not wrap and make the window
// come from the image. Only the pages that receive bytes are ever touched.
TEST_F(RomDiscSourceTest, RequestEndingBeyondTwoGibibytes) {
  void* memory = mmap(nullptr, INT32_MAX, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (memory == MAP_FAILED) {
    GTEST_SKIP() << "no room for a buffer of 2 GiB";
  }
  RecordingSink log;
  RomDiscSource source(log);
  ASSERT_TRUE(source.Open(Rom("rom8").c_str()));

  const int32_t offset = RomWindowStart - 10;
  const int64_t count = 10 + RomWindowSize + (ImageSize - RomWindowEnd);
  auto* bytes = static_cast<uint8_t*>(memory);
  EXPECT_EQ(source.Read(bytes, offset, INT32_MAX), count);
  EXPECT_EQ(FirstWrongByte(bytes, offset, count, RomSize), -1);
  munmap(memory, INT32_MAX);
}

TEST_F(RomDiscSourceTest, OpeningChecksBothFilesAndTheRomSize) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const std::string unmeasurable = "/proc/self/fd/" + std::to_string(pipeEnds[0]);

  struct Case {
    const char* name;
    std::string rom;
    bool opens;
    const char* message;
  };
  const Case cases[] = {
      {"rom of the window's size", Rom("full"), true, ""},
      {"empty rom", Rom("empty"), true, ""},
      {"small rom", Rom("other"), true, ""},
      {"rom one byte too big", Rom("over"), false, "Error Rom is too big\n"},
      {"missing rom", Rom("missing"), false, "Error opening N64 Rom file\n"},
      {"rom that is a folder", roms->Path(), false, "Error opening N64 Rom file\n"},
      {"rom that cannot be measured", unmeasurable, false, "Error opening N64 Rom file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int descriptors = OpenDescriptorCount();
    {
      RecordingSink log;
      RomDiscSource source(log);
      EXPECT_EQ(source.Open(c.rom.c_str()), c.opens);
      EXPECT_EQ(log.Text(), c.message);
      // The size is the image's, whatever the rom.
      EXPECT_EQ(source.GetSize(), c.opens ? ImageSize : -1);
      EXPECT_EQ(source.GetBlockCount(), c.opens ? ImageSize / 512 : -1);
      if (!c.opens) {
        EXPECT_EQ(OpenDescriptorCount(), descriptors) << "a failed open holds a file";
      }
    }
    EXPECT_EQ(OpenDescriptorCount(), descriptors) << "a destroyed source holds a file";
  }
  close(pipeEnds[0]);
  close(pipeEnds[1]);

  RecordingSink log;
  RomDiscSource source(log);
  EXPECT_FALSE(source.Open(nullptr));
  EXPECT_EQ(log.Text(), "");
}

TEST_F(RomDiscSourceTest, MissingImageIsReportedFirst) {
  const std::string awayPath = imagePath + ".away";
  ASSERT_EQ(std::rename(imagePath.c_str(), awayPath.c_str()), 0);
  struct Restore {
    const std::string& from;
    const std::string& to;
    ~Restore() { std::rename(from.c_str(), to.c_str()); }
  } restore{awayPath, imagePath};

  for (const std::string& rom : {Rom("missing"), Rom("rom8")}) {
    SCOPED_TRACE(rom);
    const int descriptors = OpenDescriptorCount();
    RecordingSink log;
    RomDiscSource source(log);
    EXPECT_FALSE(source.Open(rom.c_str()));
    EXPECT_EQ(log.Text(), "Error opening N64 Disc file\n");
    EXPECT_EQ(source.GetSize(), -1);
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
  }
}

TEST_F(RomDiscSourceTest, ClosedSourceRefusesReads) {
  RecordingSink log;
  RomDiscSource source(log);
  std::vector<uint8_t> buffer(64, Untouched);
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

  const int descriptors = OpenDescriptorCount();
  EXPECT_TRUE(source.Close());
  EXPECT_EQ(OpenDescriptorCount(), descriptors - 2);
  EXPECT_EQ(source.Read(buffer.data(), 0, 64), -1);
  EXPECT_EQ(source.GetSize(), -1);
  EXPECT_TRUE(source.Close());
  EXPECT_EQ(log.Text(), "");
}

TEST_F(RomDiscSourceTest, StaysOnTheFirstRomUntilClosed) {
  RecordingSink log;
  RomDiscSource source(log);
  ASSERT_TRUE(source.Open(Rom("rom8").c_str()));
  EXPECT_TRUE(source.Open(Rom("other").c_str()));
  EXPECT_TRUE(source.Open(Rom("missing").c_str()));
  EXPECT_TRUE(source.Open(nullptr));
  ExpectRead(source, RomWindowStart, 8192, 8192);
  EXPECT_EQ(log.Text(), "");

  // After a close the next open takes the new rom: 4096 bytes of 0x77.
  ASSERT_TRUE(source.Close());
  ASSERT_TRUE(source.Open(Rom("other").c_str()));
  std::vector<uint8_t> buffer(8192);
  ASSERT_EQ(source.Read(buffer.data(), RomWindowStart, 8192), 8192);
  std::vector<uint8_t> expected(4096, 0x77);
  expected.resize(8192, 0xFF);
  EXPECT_EQ(buffer, expected);
}

// Runs a copy of this executable from a folder whose path has exactly
// `directoryLength` characters, '/' included, next to an image of 1000 bytes
// and a 2000-byte file under the image's name cut by one character.
class ProgramDirectoryLength : public testing::TestWithParam<std::pair<size_t, const char*>> {};

constexpr char ChildRom[] = "TARNWICK_TEST_CHILD_ROM";
constexpr char ChildResult[] = "TARNWICK_TEST_CHILD_RESULT";

TEST_P(ProgramDirectoryLength, ImagePathIsNeverCut) {
  const auto [directoryLength, expected] = GetParam();
  const std::string base = ProgramDirectory() + "deep/";
  struct Remove {
    const std::string& path;
    ~Remove() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } remove{base};

  std::string directory = base;
  ASSERT_LT(directory.size() + 2, directoryLength);
  while (directoryLength - directory.size() > 255) {
    directory += std::string(150, 'd') + "/";
  }
  directory += std::string(directoryLength - directory.size() - 1, 'e') + "/";
  ASSERT_EQ(directory.size(), directoryLength);
  fs::create_directories(directory);

  TempDir work;
  const std::string child = directory + "t";
  const std::string cutName(EmulatorImageName, sizeof EmulatorImageName - 2);
  ASSERT_TRUE(WritePatternFile(directory + EmulatorImageName, 1000));
  ASSERT_TRUE(WritePatternFile(directory + cutName, 2000));
  ASSERT_TRUE(WritePatternFile(work.File("rom"), 4096));
  std::error_code linkError;
  fs::create_hard_link(fs::read_symlink("/proc/self/exe"), child, linkError);
  if (linkError) {
    ASSERT_TRUE(fs::copy_file(fs::read_symlink("/proc/self/exe"), child));
    fs::permissions(child, fs::perms::owner_all);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  char name[] = "t";
  char filter[] = "--gtest_filter=RomDiscSourceChild.*";
  char* arguments[] = {name, filter, nullptr};
  setenv(ChildRom, work.File("rom").c_str(), 1);
  setenv(ChildResult, work.File("result").c_str(), 1);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, child.c_str(), &actions, nullptr, arguments, environ);
  unsetenv(ChildRom);
  unsetenv(ChildResult);
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(spawned, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadFile(work.File("result")), expected);
}

// With a 1024-character buffer the longest directory that leaves room for the
// name and its terminating zero has 1013 characters.
INSTANTIATE_TEST_SUITE_P(RomDiscSource, ProgramDirectoryLength,
                         testing::Values(std::pair<size_t, const char*>{1013, "open 1000 "},
                                         std::pair<size_t, const char*>{1014, "closed "}));

// The other half of ImagePathIsNeverCut: opens from the program directory and
// writes what it found.
TEST(RomDiscSourceChild, OpenFromProgramDirectory) {
  const char* rom = std::getenv(ChildRom);
  const char* result = std::getenv(ChildResult);
  if (rom == nullptr || result == nullptr) {
    GTEST_SKIP() << "runs only as a child of ImagePathIsNeverCut";
  }
  RecordingSink log;
  RomDiscSource source(log);
  const std::string found =
      source.Open(rom) ? "open " + std::to_string(source.GetSize()) + " " : "closed ";
  ASSERT_TRUE(WriteFile(result, found + log.Text()));
}

}  // namespace
}  // namespace tarnwick
