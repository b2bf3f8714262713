// The window program's command line: --help, --version, Qt's own options left for Qt.
#include "app/window_options.h"

#include <iterator>
#include <vector>

#include "control/program_identity.h"
#include "platform/command_line.h"

namespace tarnwick {
namespace {

// The program's own options, then the ones that Qt's application object
// takes from the same command line (Qt spells them with one dash or two).
// They are known here so that they are not refused before Qt sees them.
constexpr CommandLineOption kOptions[] = {
    {.name = "help", .shortName = 'h'},
    {.name = "version"},
    // QGuiApplication and its platform plugins.
    {.name = "platform", .value = OptionValue::Required},
    {.name = "platformpluginpath", .value = OptionValue::Required},
    {.name = "platformtheme", .value = OptionValue::Required},
    {.name = "plugin", .value = OptionValue::Required},
    {.name = "qwindowgeometry", .value = OptionValue::Required},
    {.name = "qwindowicon", .value = OptionValue::Required},
    {.name = "qwindowtitle", .value = OptionValue::Required},
    {.name = "session", .value = OptionValue::Required},
    {.name = "reverse"},
    {.name = "testability"},
    {.name = "qmljsdebugger", .value = OptionValue::Optional},
    // The X11 platform's traditional spellings.
    {.name = "display", .value = OptionValue::Required},
    {.name = "geometry", .value = OptionValue::Required},
    {.name = "title", .value = OptionValue::Required},
    {.name = "icon", .value = OptionValue::Required},
    {.name = "name", .value = OptionValue::Required},
    {.name = "visual", .value = OptionValue::Required},
    {.name = "sync"},
    {.name = "nograb"},
    {.name = "dograb"},
    // QApplication.
    {.name = "style", .value = OptionValue::Required},
    {.name = "stylesheet", .value = OptionValue::Required},
    {.name = "widgetcount"},
};
// Positions in kOptions, which the option callback compares with the index it is handed. They hold
// only while "help" and "version" stay the first two entries; new options go after them.
constexpr size_t kHelp = 0;
constexpr size_t kVersion = 1;

}  // namespace

// Reads the line through ReadCommandLine with kOptions, then settles the outcome in order: a
// fault, --help or --version, too many operands, and last the rom file. `romFile` is filled only
// when Run is returned.
WindowCommand ParseWindowOptions(int argc, const char* const* argv, std::string* romFile,
                                 std::string* error) {
  // Both results are emptied first, so no text from the caller's earlier use survives a return
  // that does not set them.
  error->clear();
  romFile->clear();
  WindowCommand command = WindowCommand::Run;
  std::vector<std::string> operands;
  const CommandLineEnd end = ReadCommandLine(
      argc, argv, kOptions, true,
      [&](size_t option, const char*) {
        // Only the program's own two options change the command. Qt's are accepted here without
        // keeping their values, since Qt takes them from the same command line itself.
        if (option == kHelp || option == kVersion) {
          command = option == kHelp ? WindowCommand::Help : WindowCommand::Version;
          return false;
        }
        return true;
      },
      &operands, error);
  // Tested before the command, so a fault gives Bad whatever the callback has set; the message in
  // `error` is then the reader's.
  if (end == CommandLineEnd::Fault) {
    return WindowCommand::Bad;
  }
  // The operand count matters only for Run: --help or --version is answered even beside several
  // files. Three operands a, b and c give: one rom file at a time, not 3 ("a", "b", ...).
  if (command == WindowCommand::Run && operands.size() > 1) {
    *error = "one rom file at a time, not " + std::to_string(operands.size()) + " (\"" +
             operands[0] + "\", \"" + operands[1] + "\"" + (operands.size() > 2 ? ", ..." : "") +
             ")";
    return WindowCommand::Bad;
  }
  if (command == WindowCommand::Run && !operands.empty()) {
    *romFile = operands.front();
  }
  return command;
}

// The raw string is printed exactly as laid out, line breaks included. The Qt options it gives as
// examples must have entries in kOptions.
std::string WindowUsage() {
  return R"(Usage: tarnwick [OPTION]... [FILE]
Serve a disc to a GameCube running the network loader, from a window.

The window reads "settings.ini" (next to the program when it runs portable,
else in the user's configuration folder; its log names the file), serves the
chosen rom when "Run Rom" is pressed, and saves the settings when it closes.
FILE, a rom or an archive holding one, opens the window with it chosen, as
a rom dropped on the window or picked with "Browse" is.
Where there is no display, tarnwick-serve serves from a terminal instead.

Options:
  --help, -h          show this text and exit
  --version           show the version and licence and exit

Qt's own options are taken too, for example -platform NAME, -style NAME,
-geometry WxH+X+Y or -reverse.

Exit status: 0 once the window has closed, 1 when it cannot be opened,
2 for a bad option.
)";
}

std::string WindowVersion() {
  return std::string("tarnwick (") + kProductName + ") " + kProductVersion + "\n" + kCopyrightLine +
         "\n" + kLicenceLine + "\n";
}

}  // namespace tarnwick
