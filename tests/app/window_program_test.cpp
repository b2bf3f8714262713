// The built window program asked for its help and version, and given a bad
// option, where there is no display: it answers on the terminal and exits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "child_process.h"
#include "support/temp_dir.h"

namespace tarnwick::test {
namespace {

class WindowProgram : public ::testing::Test {
 protected:
  // No display of any kind: the children inherit this environment.
  void SetUp() override {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
      unsetenv(name);
    }
  }
  TempDir dir;
};

TEST_F(WindowProgram, AnswersOnTheTerminalWithoutADisplay) {
  struct Case {
    std::vector<std::string> arguments;
    int exitStatus;
    const char* output;  // standard output starts with this
    const char* errors;  // standard error is this
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: tarnwick [OPTION]... [FILE]\n", ""},
      {{"-h"}, 0, "Usage: tarnwick [OPTION]... [FILE]\n", ""},
      {{"--version"},
       0,
       "tarnwick (Tarnwick) 1.0.0.0\nCopyright (C) 2026 the Tarnwick developers\nLicense MIT",
       ""},
      {{"-platform", "offscreen", "--version"}, 0, "tarnwick (Tarnwick) 1.0.0.0\n", ""},
      {{"--bogus"},
       2,
       "",
       "tarnwick: unknown option \"--bogus\"\nTry 'tarnwick --help' for more information.\n"},
      {{"a.z64", "b.z64"},
       2,
       "",
       "tarnwick: one rom file at a time, not 2 (\"a.z64\", \"b.z64\")\nTry 'tarnwick --help' "
       "for more information.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    ChildProcess run;
    ASSERT_TRUE(run.Start(TARNWICK_WINDOW_PROGRAM, c.arguments, dir.Path()));
    EXPECT_EQ(run.Wait(), c.exitStatus);
    EXPECT_EQ(run.Output().rfind(c.output, 0), 0u) << run.Output();
    EXPECT_EQ(run.Errors(), c.errors);
  }
}

// Without an option and without a display, one line says so and what serves
// instead.
// A rom file to open with is no fault either: the window would take it.
TEST_F(WindowProgram, WithoutADisplayItSaysSoInOneLine) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"game.z64"}}) {
    SCOPED_TRACE(arguments.size());
    ChildProcess run;
    ASSERT_TRUE(run.Start(TARNWICK_WINDOW_PROGRAM, arguments, dir.Path()));
    EXPECT_EQ(run.Wait(), 1);
    EXPECT_NE(run.Errors().find("tarnwick: no display to open the window on"), std::string::npos)
        << run.Errors();
    EXPECT_NE(run.Errors().find("tarnwick-serve serves without one\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace tarnwick::test
