// The window program's arguments: its own two options, Qt's left for Qt, one
// rom file to open with, anything else refused in one line.
#include "app/window_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwick {
namespace {

TEST(WindowOptions, OwnAndQtOptionsAndFaults) {
  struct Case {
    std::vector<const char*> arguments;
    WindowCommand command;
    const char* error;
    const char* romFile = "";
  };
  const Case cases[] = {
      {{}, WindowCommand::Run, ""},
      {{"--help"}, WindowCommand::Help, ""},
      {{"-h"}, WindowCommand::Help, ""},
      {{"--version"}, WindowCommand::Version, ""},
      // Qt's options, in its one-dash and two-dash spellings, with their values.
      {{"-platform", "offscreen", "--style=Fusion", "-reverse"}, WindowCommand::Run, ""},
      {{"--platform", "xcb", "-geometry", "800x600+0+0", "-qmljsdebugger=port:1234"},
       WindowCommand::Run,
       ""},
      // The value of a Qt option is not read as an option.
      {{"-qwindowtitle", "--help"}, WindowCommand::Run, ""},
      {{"-style", "Fusion", "--version"}, WindowCommand::Version, ""},
      {{"--bogus"}, WindowCommand::Bad, "unknown option \"--bogus\""},
      {{"-x"}, WindowCommand::Bad, "unknown option \"-x\""},
      {{"--version=2"}, WindowCommand::Bad, "--version takes no value, not \"--version=2\""},
      {{"-platform"}, WindowCommand::Bad, "--platform needs a value"},
      {{"-p", "xcb"},
       WindowCommand::Bad,
       "option \"-p\" is ambiguous: --platform, --platformpluginpath, --platformtheme, --plugin"},
      // A file, as a desktop hands it over: taken as given, whether it is
      // there or not (the window looks at it and says what is wrong).
      {{"game.z64"}, WindowCommand::Run, "", "game.z64"},
      {{"/no/such/folder/Some Game.z64"}, WindowCommand::Run, "", "/no/such/folder/Some Game.z64"},
      {{"-platform", "offscreen", "game.z64"}, WindowCommand::Run, "", "game.z64"},
      {{"game.z64", "-style", "Fusion"}, WindowCommand::Run, "", "game.z64"},
      {{"--", "-dash.z64"}, WindowCommand::Run, "", "-dash.z64"},
      {{"--help", "game.z64"}, WindowCommand::Help, ""},
      {{"a.z64", "b.z64"},
       WindowCommand::Bad,
       "one rom file at a time, not 2 (\"a.z64\", \"b.z64\")"},
      {{"a.z64", "b.z64", "c.z64"},
       WindowCommand::Bad,
       "one rom file at a time, not 3 (\"a.z64\", \"b.z64\", ...)"},
      {{"--bogus", "game.z64"}, WindowCommand::Bad, "unknown option \"--bogus\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments[0]);
    std::string romFile = "left over";
    std::string error;
    EXPECT_EQ(ParseWindowOptions(static_cast<int>(c.arguments.size()), c.arguments.data(), &romFile,
                                 &error),
              c.command);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(romFile, c.romFile);
  }
}

}  // namespace
}  // namespace tarnwick
