// The window program's arguments: its own two options, Qt's left for Qt,
// anything else refused in one line.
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
      {{"game.z64"},
       WindowCommand::Bad,
       "unexpected argument \"game.z64\": the rom is chosen in the window (or served with "
       "tarnwick-serve --rom)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments[0]);
    std::string error;
    EXPECT_EQ(ParseWindowOptions(static_cast<int>(c.arguments.size()), c.arguments.data(), &error),
              c.command);
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace tarnwick
