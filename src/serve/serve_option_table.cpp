// The rows of tarnwick-serve's option table: names, values, actions and help texts.
#include "serve/serve_option_table.h"

#include <array>
#include <iterator>
#include <string_view>

#include "serve/serve_usage_texts.h"

namespace tarnwick {
namespace {

using enum OptionAction;

// A help text with a positive number between two texts, made when the
// program is compiled, so that the rows stay constants and the number is
// written only where it is defined.
template <size_t Capacity>
constexpr std::array<char, Capacity> HelpWithNumber(std::string_view before, int32_t number,
                                                    std::string_view after) {
  std::array<char, Capacity> text{};
  size_t at = 0;
  for (const char c : before) {
    text[at++] = c;
  }
  char digits[10] = {};
  size_t count = 0;
  for (; number > 0; number /= 10) {
    digits[count++] = static_cast<char>('0' + number % 10);
  }
  while (count > 0) {
    text[at++] = digits[--count];
  }
  for (const char c : after) {
    text[at++] = c;
  }
  return text;
}

constexpr auto kPaceCeilingHelp = HelpWithNumber<128>(
    "\"Auto Pace Ceiling\": the highest automatic rate in\n"
    "KiB/s, 16 to 102400 (without it, ",
    kUnsetAutoPaceCeiling, ")");

constexpr ServeOptionRow kRows[] = {
    {.name = "settings",
     .value = "FILE",
     .action = SettingsFile,
     .heading = "Settings:",
     .help = "read FILE instead of the program's \"settings.ini\"; it\n"
             "must exist unless --save is given to create it"},
    {.name = "rom",
     .value = "PATH",
     .action = Value,
     .setting = Setting::N64RomName,
     .help = "the Nintendo 64 rom to serve (\"N64 Rom Name\"); serves\n"
             "the rom disc unless --type is given"},
    {.name = "image",
     .value = "PATH",
     .action = Value,
     .setting = Setting::ImageName,
     .help = "a disc image file to serve (\"Image Name\"); serves it\n"
             "unless --type is given"},
    {.name = "emulator-image",
     .value = "PATH",
     .action = Value,
     .setting = Setting::EmulatorImage,
     .help = "the emulator image \"n64emu.gcm\" that the rom disc is\n"
             "made from (\"Emulator Image\"), instead of the one in\n"
             "the program's folders"},
    {.name = "type",
     .value = "N",
     .action = Value,
     .setting = Setting::ImageType,
     .help = "\"Image Type\": 0 image file, 2 drive through ASPI,\n"
             "3 drive through SCSI pass-through, 4 rom disc"},
    {.name = "console",
     .value = "ADDRESS",
     .action = Value,
     .setting = Setting::GcAddress,
     .help = "the console's IPv4 address (\"GC Address\"): only its\n"
             "requests are answered"},
    {.name = "listen",
     .value = "ADDRESS",
     .action = Value,
     .setting = Setting::PcAddress,
     .help = "this computer's IPv4 address on the console's network\n"
             "(\"PC Address\"), where the console's reads arrive"},
    {.name = "port",
     .value = "N",
     .action = Value,
     .setting = Setting::PcPort,
     .help = "the UDP port they arrive on (\"PC Port\"), 0 to 65535;\n"
             "0 takes a free one, which the serving line names"},
    {.name = "delay",
     .value = "MS",
     .action = Value,
     .setting = Setting::Delay,
     .help = "\"Delay\", 0 to 1000"},
    {.name = "frequency",
     .value = "N",
     .action = Value,
     .setting = Setting::Frequency,
     .help = "\"Frequency\", 0 to 1000"},
    {.name = "cache",
     .value = "MIB",
     .action = Value,
     .setting = Setting::Cache,
     .help = "\"Cache\", 0 to 100"},
    {.name = "echo",
     .action = Constant,
     .setting = Setting::Echo,
     .constant = "1",
     .usage = "--echo, --no-echo",
     .help = "\"Echo\" on or off; its marks are printed off a\n"
             "terminal (a pipe, the journal) only with --echo"},
    {.name = "no-echo", .action = Constant, .setting = Setting::Echo, .constant = "0"},
    {.name = "debug",
     .action = Constant,
     .setting = Setting::DebugMode,
     .constant = "1",
     .help = "\"Debug Mode\" on"},
    {.name = "big-endian",
     .action = Constant,
     .setting = Setting::ConvertRom,
     .constant = "1",
     .help = "\"Convert Rom\" on: serve byte-swapped (.v64) and\n"
             "word-swapped (.n64) roms in big-endian (.z64) order"},
    {.name = "unknown-rom",
     .action = Constant,
     .setting = Setting::ServeUnknownRom,
     .constant = "1",
     .help = "\"Serve Unknown Rom\" on: serve a rom file without a\n"
             "rom's first bytes as it is, instead of refusing it"},
    {.name = "even-pacing",
     .action = Constant,
     .setting = Setting::EvenPacing,
     .constant = "1",
     .help = "\"Even Pacing\" on: one block every Delay / Frequency ms\n"
             "instead of Frequency blocks back to back every Delay ms"},
    {.name = "auto-pace",
     .action = Constant,
     .setting = Setting::AutoPace,
     .constant = "1",
     .help = "\"Auto Pace\" on: start at Delay / Frequency, then find\n"
             "the pace from the console's resends (blocks evenly\n"
             "spaced); the statistics show it as \"pace D/F even\""},
    {.name = "pace-ceiling",
     .value = "KIB",
     .action = Value,
     .setting = Setting::AutoPaceCeiling,
     .help = kPaceCeilingHelp.data()},
    {.name = "set", .value = "NAME=VALUE", .action = Assignment, .help = kServeSetHelp},
    {.name = "save",
     .flag = &ServeOptions::save,
     .help = "write the resulting settings back to the file when\n"
             "serving stops"},

    {.name = "web",
     .value = "ADDRESS:PORT",
     .action = Value,
     .setting = Setting::WebPage,
     .heading = "Web page:",
     .help = "serve the web page on ADDRESS:PORT (\"Web Page\"), such\n"
             "as 0.0.0.0:8080 for every address; its link with the\n"
             "access token is printed at the start"},
    {.name = "rom-folder",
     .value = "DIR",
     .action = Value,
     .setting = Setting::RomFolder,
     .help = "the folder whose roms the page lists (\"Rom Folder\"),\n"
             "with its subfolders"},
    {.name = "new-web-token",
     .flag = &ServeOptions::newWebToken,
     .help = "make a new access token, so that the old link stops\n"
             "working"},

    {.name = "no-loader",
     .flag = &ServeOptions::deployLoader,
     .flagValue = false,
     .heading = "Running:",
     .help = "do not write and launch the console loader"},
    {.name = "once",
     .flag = &ServeOptions::once,
     .help = "end when the console closes the connection, instead of\n"
             "serving the same disc again for the next session"},
    {.name = "stats-every",
     .value = "SECS",
     .action = StatsEvery,
     .help = "print the transfer statistics every SECS seconds\n"
             "(default: a live line on a terminal, else every 10 s)"},
    {.name = "quiet",
     .shortName = 'q',
     .flag = &ServeOptions::quiet,
     .usage = "--quiet, -q",
     .help = "print errors only"},
    {.name = "help",
     .shortName = 'h',
     .action = Help,
     .usage = "--help, -h",
     .help = "show this text and exit"},
    {.name = "version", .action = Version, .help = "show the version and licence and exit"},
};

}  // namespace

// The span points into kRows and copies nothing. The array has static storage, so the span and the
// strings its rows point to stay valid for the whole run, and a caller may keep them. The count
// comes from the array itself, so a row added above is included with no number to change here.
std::span<const ServeOptionRow> ServeOptionRows() {
  return {kRows, std::size(kRows)};
}

}  // namespace tarnwick
