// The parts of tarnwick-serve's help for Windows: the console's keys and drive letters.
#include "serve/serve_usage_texts.h"

namespace tarnwick {

// The header's extern declaration gives this const array external linkage, so the include above
// must stay for ServeUsage to link. In the raw string, backslashes stand as typed, and the text
// ends at its first parenthesis followed directly by a quote.
const char kServeIntroduction[] = R"(Usage: tarnwick-serve [OPTION]...
Serve a disc to a GameCube running the network loader, without a window.

The settings come from "settings.ini" (beside tarnwick-serve.exe when it
runs portable, else in %APPDATA%\Tarnwick; the first line printed names
it), after the defaults, as the window reads them; the options below change
single settings for this run only. A value follows its option as the next
argument or after "=": --rom "D:\Roms\Game.z64" or --rom=D:\Roms\Game.z64.
)";

// Starts with a line break, which leaves a blank line after the last option's row, since AppendRow
// ends that row with one.
const char kServeClosing[] = R"(
Ctrl-C or Ctrl-Break, or closing the console window, stops serving and
exits. Progress goes to standard output, errors to standard error.

With the web page on, the program keeps running while it does not serve:
a start that fails is printed and the page's Start tries again; the page
chooses the rom from "Rom Folder"; its access token is kept in a file of
its own beside "settings.ini".

Exit status: 0 after a stop, 1 when serving cannot start (without the web
page), the web page cannot start, or the settings file cannot be read or
saved, 2 for a bad option or value.
)";

// Kept on one line; AppendRow would indent any further line.
const char kServeSetHelp[] = "any setting, e.g. --set \"Spti Drive=E:\"";

}  // namespace tarnwick
