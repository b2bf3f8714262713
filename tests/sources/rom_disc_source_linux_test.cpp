// The rom disc's image path on Linux, where a program folder's path can be
// longer than the path buffer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "platform/program_directory.h"
#include "sources/rom_disc_source.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"

extern char** environ;

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RecordingSink;
using test::TempDir;
using test::WriteFile;
using test::WritePatternFile;

std::string ProgramDirectory() {
  char directory[4096];
  return GetProgramDirectory(directory, sizeof directory) ? directory : "";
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
