// What a read of the image file costs on Linux: the bytes it takes from the file, as the kernel
// counts them.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sources/image_file_source.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

using test::TempDir;
using test::WritePatternFile;

// The bytes that this process's reads have returned so far ("rchar" of
// /proc/self/io), and how long the text was that told it, since reading it
// counts too; false when the system keeps no such count.
bool BytesReadSoFar(uint64_t* bytes, uint64_t* textLength) {
  std::ifstream in("/proc/self/io");
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  const size_t at = all.find("rchar: ");
  if (at == std::string::npos) {
    return false;
  }
  *bytes = std::stoull(all.substr(at + 7));
  *textLength = all.size();
  return true;
}

// A read takes from the file the bytes it asks for and no more: no buffer
// is filled beyond them, so a failing neighbour cannot fail it.
TEST(ImageFileSource, AReadTakesOnlyItsOwnBytesFromTheFile) {
  TempDir dir;
  const std::string path = dir.File("image.bin");
  ASSERT_TRUE(WritePatternFile(path, 100000));
  ImageFileSource source;
  ASSERT_TRUE(source.Open(path.c_str()));

  struct Case {
    int32_t offset;
    int32_t length;
    int32_t taken;
  };
  const Case cases[] = {
      {0, 32, 32},         {5000, 32, 32}, {4096, 1024, 1024}, {70001, 2048, 2048},
      {99000, 4096, 1000}, {100, 1, 1},    {200000, 1024, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << " length " << c.length);
    std::vector<uint8_t> buffer(static_cast<size_t>(c.length));
    uint64_t before = 0;
    uint64_t told = 0;
    if (!BytesReadSoFar(&before, &told)) {
      GTEST_SKIP() << "this system does not count the bytes a process reads";
    }
    ASSERT_EQ(source.Read(buffer.data(), c.offset, c.length), c.taken);
    EXPECT_GE(source.GetSize(), 0);
    uint64_t after = 0;
    uint64_t unused = 0;
    ASSERT_TRUE(BytesReadSoFar(&after, &unused));
    // The count includes the read of the text that told `before`.
    EXPECT_EQ(after - before - told, static_cast<uint64_t>(c.taken));
  }
}

}  // namespace
}  // namespace tarnwick
