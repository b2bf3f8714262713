// The settings file's path: the name appended to the folder, paths too long or missing refused.
#include "settings/settings_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwick {
namespace {

TEST(SettingsPathTest, AppendsTheFileNameToTheDirectory) {
  char path[kSettingsPathSize];
  // No separator is inserted, so the directory has to bring its own trailing slash.
  ASSERT_TRUE(BuildSettingsPath(path, kSettingsPathSize, "/opt/tarnwick/"));
  EXPECT_STREQ(path, "/opt/tarnwick/settings.ini");
  ASSERT_TRUE(BuildSettingsPath(path, kSettingsPathSize, ""));
  EXPECT_STREQ(path, "settings.ini");
}

TEST(SettingsPathTest, RefusesADirectoryTooLongForTheBuffer) {
  // The longest directory that fits: the buffer less its terminator and the name. "settings.ini"
  // has 12 characters, so this is kSettingsPathSize - 13.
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
  // With a usable buffer a null directory empties it; without one, as above, nothing is written.
  EXPECT_FALSE(BuildSettingsPath(path, 16, nullptr));
  EXPECT_STREQ(path, "");
}

constexpr char kFolder[] = "/opt/tarnwick/";

TEST(SettingsPathTest, LoadAndSavePathsLieInTheGivenFolder) {
  const std::string expected = std::string(kFolder) + kSettingsFileName;
  char path[kSettingsPathSize];
  ASSERT_TRUE(SettingsLoadPath(path, kSettingsPathSize, kFolder));
  EXPECT_EQ(std::string(path), expected);
  ASSERT_TRUE(SettingsSavePath(path, kSettingsPathSize, kFolder));
  EXPECT_EQ(std::string(path), expected);
}

// A folder that could not be had: the load looks in the current directory,
// and nothing is saved.
TEST(SettingsPathTest, WithoutAFolderLoadTakesTheBareNameAndSaveRefuses) {
  char path[kSettingsPathSize] = "keep";
  ASSERT_TRUE(SettingsLoadPath(path, kSettingsPathSize, ""));
  EXPECT_STREQ(path, kSettingsFileName);
  EXPECT_FALSE(SettingsSavePath(path, kSettingsPathSize, ""));
  EXPECT_STREQ(path, "");
}

TEST(SettingsPathTest, LoadAndSaveRefuseAPathThatDoesNotFit) {
  // A buffer just too small for the folder and the name.
  const int32_t size =
      static_cast<int32_t>(std::string(kFolder).size() + sizeof(kSettingsFileName)) - 1;
  // The folder's 14 characters, the name's 12 and the terminator need 27 bytes; this buffer has
  // 26.
  std::vector<char> path(static_cast<size_t>(size), '#');
  EXPECT_FALSE(SettingsLoadPath(path.data(), size, kFolder));
  EXPECT_EQ(path[0], '\0');
  // Refilled because the refused load already put a terminator in the first byte, which would let
  // the next check pass by itself.
  path.assign(static_cast<size_t>(size), '#');
  EXPECT_FALSE(SettingsSavePath(path.data(), size, kFolder));
  EXPECT_EQ(path[0], '\0');
}

}  // namespace
}  // namespace tarnwick
