// Launching a program through the platform layer: its arguments and working
// folder, Windows programs through wine, and what it must not get.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "control/launch_helpers.h"
#include "platform/program_launch.h"
#include "server/server_harness.h"
#include "support/temp_dir.h"

namespace tarnwick::test {
namespace {

// Starts small shell scripts through LaunchProgram and checks both the result it returns and what
// the started program saw. A test builds a folder of its own, puts a tool there, launches it, and
// polls for the files the script leaves, because a launch returns while the program may still be
// running. The list of children belongs to the whole process, so a child that one test leaves
// behind would upset the checks of the next.
std::string Canonical(const std::string& path) {
  return std::filesystem::canonical(path).string();
}

bool Exists(const std::string& path) {
  return std::filesystem::exists(path);
}

bool NoChildren() {
  return ChildStates().empty();
}

TEST(ProgramLaunch, ReturnsWhileTheProgramRunsAndReapsItWhenItEnds) {
  TempDir dir;
  ASSERT_TRUE(WriteProgram(dir.File("tool"), RecordingScript(true)));
  ASSERT_EQ(LaunchProgram(dir.Path().c_str(), "tool", "loader.dol"), LaunchResult::Started);
  // The program waits for the gate, so it still runs after the launch returned.
  const auto states = ChildStates();
  // The count of one relies on earlier tests having left no child behind.
  ASSERT_EQ(states.size(), 1u);
  // 'Z' is a child that has ended but has not been waited for.
  EXPECT_NE(states[0], 'Z');

  // The script creates "recorded" after "record.txt", so once it is there the record is whole.
  ASSERT_TRUE(WaitUntil([&] { return Exists(dir.File("recorded")); }));
  EXPECT_EQ(ReadFile(dir.File("record.txt")), "1\nloader.dol\n" + Canonical(dir.Path()) + "\n");
  ASSERT_TRUE(WriteFile(dir.File("gate"), ""));
  EXPECT_TRUE(WaitUntil(NoChildren)) << "the ended program stays a zombie";
}

TEST(ProgramLaunch, WindowsProgramRunsThroughWineFromThePath) {
  TempDir dir;
  TempDir bin;
  ASSERT_TRUE(WriteProgram(bin.File("wine"), RecordingScript(false)));
  // The explicit length of 5 keeps the zero byte; as a plain C string the text would end after
  // three bytes.
  ASSERT_TRUE(WriteFile(dir.File("psul.exe"), std::string("MZ\x90\0\x03", 5)));
  // The first entry does not exist, so the search for wine has to go on to the second.
  const ScopedPath path("/nonexistent:" + bin.Path());

  ASSERT_EQ(LaunchProgram(dir.Path().c_str(), "psul.exe", "loader.dol"), LaunchResult::Started);
  ASSERT_TRUE(WaitUntil([&] { return Exists(dir.File("recorded")); }));
  // Wine gets two arguments, the program's name and then its parameter, and runs in the tool's
  // folder, not in its own.
  EXPECT_EQ(ReadFile(dir.File("record.txt")),
            "2\npsul.exe\nloader.dol\n" + Canonical(dir.Path()) + "\n");
  EXPECT_TRUE(WaitUntil(NoChildren));
}

TEST(ProgramLaunch, WindowsProgramWithoutWineIsNotStarted) {
  struct Case {
    const char* name;
    bool (*prepare)(const TempDir& bin);
  };
  const Case cases[] = {
      {"no wine", [](const TempDir&) { return true; }},
      {"wine is a folder",
       [](const TempDir& bin) { return std::filesystem::create_directory(bin.File("wine")); }},
      {"wine cannot run",
       [](const TempDir& bin) { return WriteFile(bin.File("wine"), RecordingScript(false)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    TempDir bin;
    ASSERT_TRUE(c.prepare(bin));
    // The tool itself is runnable, so the result hangs on the state of wine alone.
    ASSERT_TRUE(WriteProgram(dir.File("psul.exe"), "MZ"));
    // Lives for one pass of the loop, so the old PATH is back before the next case.
    const ScopedPath path(bin.Path());
    EXPECT_EQ(LaunchProgram(dir.Path().c_str(), "psul.exe", "loader.dol"),
              LaunchResult::NoWindowsRunner);
    EXPECT_TRUE(NoChildren());
  }
}

// The "no program" text may be run but has neither a "#!" line nor a binary header, so the system
// refuses to execute it.
TEST(ProgramLaunch, FilesThatCannotRunAreNotStarted) {
  struct Case {
    const char* name;
    bool (*prepare)(const TempDir& dir);
  };
  const Case cases[] = {
      {"missing", [](const TempDir&) { return true; }},
      {"no program",
       [](const TempDir& dir) { return WriteProgram(dir.File("tool"), "just text\n"); }},
      {"not runnable",
       [](const TempDir& dir) { return WriteFile(dir.File("tool"), RecordingScript(false)); }},
      {"folder",
       [](const TempDir& dir) { return std::filesystem::create_directory(dir.File("tool")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(c.prepare(dir));
    EXPECT_EQ(LaunchProgram(dir.Path().c_str(), "tool", "loader.dol"), LaunchResult::Failed);
    // Checked without waiting: a failed launch must leave no child behind when it returns.
    EXPECT_TRUE(NoChildren());
  }
  EXPECT_EQ(LaunchProgram("", "tool", "loader.dol"), LaunchResult::Failed);
  EXPECT_EQ(LaunchProgram(nullptr, "tool", "loader.dol"), LaunchResult::Failed);
}

TEST(ProgramLaunch, TheProgramGetsNoDescriptorButTheStandardStreams) {
  // A descriptor that an exec would keep, as an image file's stream has.
  constexpr int kHeld = 77;
  TempDir dir;
  const int opened = open(dir.Path().c_str(), O_RDONLY);
  ASSERT_GE(opened, 0);
  // The copy made by dup2 has no close-on-exec flag, whatever flags the first descriptor has.
  ASSERT_EQ(dup2(opened, kHeld), kHeld);
  close(opened);
  // In the script $$ is the shell's own process id, so it looks at its own descriptors.
  const std::string test = "[ -e /proc/$$/fd/" + std::to_string(kHeld) + " ]";
  const std::string script =
      "#!/bin/sh\nif " + test + "; then echo held; else echo closed; fi > fd.txt\n: > recorded\n";
  ASSERT_TRUE(WriteProgram(dir.File("tool"), script));

  ASSERT_EQ(LaunchProgram(dir.Path().c_str(), "tool", "loader.dol"), LaunchResult::Started);
  ASSERT_TRUE(WaitUntil([&] { return Exists(dir.File("recorded")); }));
  EXPECT_EQ(ReadFile(dir.File("fd.txt")), "closed\n");
  // Held until here, so that it was open in this process during the launch.
  close(kHeld);
  EXPECT_TRUE(WaitUntil(NoChildren));
}

}  // namespace
}  // namespace tarnwick::test
