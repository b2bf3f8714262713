// The help of tarnwick.exe: its settings' places, a rom by its Windows path, stopping with Ctrl-C.
#include "app/win32/window_usage.h"

namespace tarnwick {

std::string WindowsWindowUsage() {
  return R"(Usage: tarnwick [OPTION]... [FILE]
Serve a disc to a GameCube running the network loader, from a window.

The window reads "settings.ini" (beside tarnwick.exe when it runs portable,
else in %APPDATA%\Tarnwick; its log names the file), serves the chosen rom
when "Run Rom" is pressed, and saves the settings when it closes. FILE, a
rom such as "D:\Roms\Game.z64", opens the window with it chosen, as a rom
dropped on the window or picked with "Browse" is.
To serve from a command prompt instead, run tarnwick-serve.exe; Ctrl-C
stops it.

Options:
  --help, -h          show this text and exit
  --version           show the version and licence and exit

Exit status: 0 once the window has closed, 1 when it cannot be opened,
2 for a bad option.
)";
}

}  // namespace tarnwick
