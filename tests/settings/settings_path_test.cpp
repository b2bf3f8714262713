#include "settings/settings_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/program_directory.h"

namespace tarnwick {
namespace {

TEST(SettingsPathTest, AppendsTheFileNameToTheDirectory) {
  char path[kSettingsPathSize];
  ASSERT_TRUE(BuildSettingsPath(path, kSettingsPathSize, "/opt/tarnwick/"));
  EXPECT_STREQ(path, "/opt/tarnwick/settings.ini");
  ASSERT_TRUE(BuildSettingsPath(path, kSettingsPathSize, ""));
  EXPECT_STREQ(path, "settings.ini");
}

TEST(SettingsPathTest, RefusesADirectoryTooLongForTheBuffer) {
  const int32_t room = kSettingsPathSize - 1 - static_cast<int32_t>(sizeof(kSettingsFileName) - 1);
  const struct {
    int32_t directoryLength;
    bool fits;
  } cases[] = {{room - 1, true}, {room, true}, {room + 1, false}, {kSettingsPathSize, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.directoryLength);
    const std::string directory =
        "/" + std::string(static_cast<size_t>(c.directoryLength - 1), 'd');
    // One guard byte behind the buffer must survive.
    std::vector<char> path(kSettingsPathSize + 1, '#');
    EXPECT_EQ(BuildSettingsPath(path.data(), kSettingsPathSize, directory.c_str()), c.fits);
    EXPECT_EQ(std::string(path.data()), c.fits ? directory + kSettingsFileName : "");
    EXPECT_EQ(path[kSettingsPathSize], '#');
  }
}

TEST(SettingsPathTest, RefusesNullArguments) {
  char path[16] = "keep";
  EXPECT_FALSE(BuildSettingsPath(nullptr, 16, "/"));
  EXPECT_FALSE(BuildSettingsPath(path, 0, "/"));
  EXPECT_STREQ(path, "keep");
  EXPECT_FALSE(BuildSettingsPath(path, 16, nullptr));
  EXPECT_STREQ(path, "");
}

TEST(SettingsPathTest, LoadAndSavePathsLieInTheProgramDirectory) {
  char directory[kSettingsPathSize];
  ASSERT_TRUE(GetProgramDirectory(directory, kSettingsPathSize));
  const std::string expected = std::string(directory) + kSettingsFileName;
  char path[kSettingsPathSize];
  ASSERT_TRUE(SettingsLoadPath(path, kSettingsPathSize));
  EXPECT_EQ(std::string(path), expected);
  ASSERT_TRUE(SettingsSavePath(path, kSettingsPathSize));
  EXPECT_EQ(std::string(path), expected);
}

TEST(SettingsPathTest, LoadAndSaveRefuseAPathThatDoesNotFit) {
  char directory[kSettingsPathSize];
  ASSERT_TRUE(GetProgramDirectory(directory, kSettingsPathSize));
  // A buffer just too small for this program's directory and the name.
  const int32_t size =
      static_cast<int32_t>(std::string(directory).size() + sizeof(kSettingsFileName)) - 1;
  std::vector<char> path(static_cast<size_t>(size), '#');
  EXPECT_FALSE(SettingsLoadPath(path.data(), size));
  EXPECT_EQ(path[0], '\0');
  path.assign(static_cast<size_t>(size), '#');
  EXPECT_FALSE(SettingsSavePath(path.data(), size));
  EXPECT_EQ(path[0], '\0');
}

}  // namespace
}  // namespace tarnwick
