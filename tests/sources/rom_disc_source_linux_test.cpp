// The rom disc's image path on Linux, where a folder's path can be longer
// than a path setting may be.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "sources/rom_disc_source.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::RecordingSink;
using test::TempDir;
using test::WritePatternFile;

// Opens the rom disc from a folder whose path has exactly `directoryLength`
// characters, '/' included, that holds an image of 1000 bytes and a 2000-byte
// file under the image's name cut by one character.
class ImageFolderLength : public testing::TestWithParam<std::pair<size_t, const char*>> {};

TEST_P(ImageFolderLength, ImagePathIsNeverCut) {
  const auto [directoryLength, expected] = GetParam();
  TempDir work;
  std::string directory = work.Folder();
  ASSERT_LT(directory.size() + 2, directoryLength);
  while (directoryLength - directory.size() > 255) {
    directory += std::string(150, 'd') + "/";
  }
  directory += std::string(directoryLength - directory.size() - 1, 'e') + "/";
  ASSERT_EQ(directory.size(), directoryLength);
  fs::create_directories(directory);

  const std::string cutName(EmulatorImageName, sizeof EmulatorImageName - 2);
  ASSERT_TRUE(WritePatternFile(directory + EmulatorImageName, 1000));
  ASSERT_TRUE(WritePatternFile(directory + cutName, 2000));
  ASSERT_TRUE(test::WriteRomFile(work.File("rom"), 4096));

  RecordingSink log;
  RomDiscSource source(log, EmulatorImagePath(directory));
  const std::string found = source.Open(work.File("rom").c_str())
                                ? "open " + std::to_string(source.GetSize()) + " "
                                : "closed ";
  EXPECT_EQ(found + log.Failures(), expected);
}

// The longest folder that leaves a path of at most 1023 characters with the
// name has 1013 characters.
INSTANTIATE_TEST_SUITE_P(RomDiscSource, ImageFolderLength,
                         testing::Values(std::pair<size_t, const char*>{1013, "open 1000 "},
                                         std::pair<size_t, const char*>{1014, "closed "}));

}  // namespace
}  // namespace tarnwick
