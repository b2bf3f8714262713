// The command line of tarnwick-serve: settings it sets, values it refuses.
#include "serve/serve_options.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "control/transfer_report.h"
#include "serve/console_pane.h"
#include "settings/setting_table.h"
#include "settings/settings_store.h"

namespace tarnwick {
namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;

// The list holds the options alone, with no program name in front, and its size is the count that
// the parser gets: {} is a command line with nothing on it. Results come back through the two
// pointers, and the tests compare them with the returned command.
ServeCommand Parse(const std::vector<const char*>& arguments, ServeOptions* options,
                   std::string* error) {
  return ParseServeOptions(static_cast<int>(arguments.size()), arguments.data(), options, error);
}

// Compares the whole list of settings, so order and repeats count: --echo --no-echo must give Echo
// "1" and then Echo "0", not just the last one. A rom or image path brings an Image Type with it,
// 4 or 0, placed after the path. If the command line names a type itself, the implied entry is
// left out: --rom r.n64 with --set "Image Type=2" gives the path and a single type, 2.
TEST(ServeOptions, GoodOptionsSetTheirSettingsInOrder) {
  struct Case {
    std::vector<const char*> arguments;
    // Name and value as text, numbers included; nothing is converted at this stage.
    Settings settings;
  };
  // Several values sit on the edge of their range, such as 0 and 1000, 100, 65535, 16 and 102400;
  // the test of refused values takes the next number beyond many of them. Only the first "=" ends
  // an option's name: --rom=/roms/x=y.z64 keeps x=y in the path, and --set=Delay=5 leaves Delay=5,
  // which is then split into name and value.
  const Case cases[] = {
      {{}, {}},
      {{"--rom", "/roms/a b.z64"}, {{"N64 Rom Name", "/roms/a b.z64"}, {"Image Type", "4"}}},
      {{"--image", "disc.iso"}, {{"Image Name", "disc.iso"}, {"Image Type", "0"}}},
      {{"--emulator-image", "/srv/n64emu.gcm", "--rom", "r.z64"},
       {{"Emulator Image", "/srv/n64emu.gcm"}, {"N64 Rom Name", "r.z64"}, {"Image Type", "4"}}},
      // An explicit type wins over the one that --rom implies, wherever it stands.
      {{"--type", "3", "--rom", "r.n64"}, {{"Image Type", "3"}, {"N64 Rom Name", "r.n64"}}},
      {{"--rom", "r.n64", "--set", "Image Type=2"},
       {{"N64 Rom Name", "r.n64"}, {"Image Type", "2"}}},
      {{"--delay", "0", "--frequency", "1000", "--cache", "100"},
       {{"Delay", "0"}, {"Frequency", "1000"}, {"Cache", "100"}}},
      {{"--echo", "--no-echo", "--debug"}, {{"Echo", "1"}, {"Echo", "0"}, {"Debug Mode", "1"}}},
      {{"--set", "Spti Drive=sr0", "--set", "GC Address=127.0.0.1", "--set", "Aspi Drive="},
       {{"Spti Drive", "sr0"}, {"GC Address", "127.0.0.1"}, {"Aspi Drive", ""}}},
      {{"--set", "PC Port=65535"}, {{"PC Port", "65535"}}},
      {{"--big-endian", "--unknown-rom"}, {{"Convert Rom", "1"}, {"Serve Unknown Rom", "1"}}},
      {{"--even-pacing", "--auto-pace", "--pace-ceiling", "16", "--set",
        "Auto Pace Ceiling=102400"},
       {{"Even Pacing", "1"},
        {"Auto Pace", "1"},
        {"Auto Pace Ceiling", "16"},
        {"Auto Pace Ceiling", "102400"}}},
      // The GNU forms: a value after "=", an abbreviated name, "--" ending the
      // options, a value that starts with a dash.
      {{"--rom=/roms/x=y.z64"}, {{"N64 Rom Name", "/roms/x=y.z64"}, {"Image Type", "4"}}},
      {{"--delay=0", "--freq", "3", "--cache=2"},
       {{"Delay", "0"}, {"Frequency", "3"}, {"Cache", "2"}}},
      {{"--set=Delay=5", "--"}, {{"Delay", "5"}}},
      {{"--image", "-disc.iso"}, {{"Image Name", "-disc.iso"}, {"Image Type", "0"}}},
      // The web page's settings by their own options; an empty page is off.
      {{"--web", "0.0.0.0:8080", "--rom-folder", "/srv/roms", "--set", "Web Page=", "--set",
        "Web Host Names=box.lan, tv"},
       {{"Web Page", "0.0.0.0:8080"},
        {"Rom Folder", "/srv/roms"},
        {"Web Page", ""},
        {"Web Host Names", "box.lan, tv"}}},
      {{"--web=127.0.0.1:65535"}, {{"Web Page", "127.0.0.1:65535"}}},
      // The network settings by their own options.
      {{"--console", "127.0.0.1", "--listen=127.0.0.2", "--port", "0"},
       {{"GC Address", "127.0.0.1"}, {"PC Address", "127.0.0.2"}, {"PC Port", "0"}}},
      {{"--port=65535"}, {{"PC Port", "65535"}}},
  };
  for (const Case& c : cases) {
    // The empty command line has no first argument to use as a label, and reading one would be out
    // of bounds.
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments[0]);
    ServeOptions options;
    std::string error;
    // A refused command line ends the test here with the parser's message, since its settings
    // would not be worth comparing.
    ASSERT_EQ(Parse(c.arguments, &options, &error), ServeCommand::Serve) << error;
    EXPECT_EQ(options.settings, c.settings);
  }
}

TEST(ServeOptions, RunningOptions) {
  ServeOptions options;
  std::string error;
  // Checked before parsing, so that the true value further down is known to come from
  // --new-web-token.
  EXPECT_FALSE(options.newWebToken);
  ASSERT_EQ(Parse({"--settings", "/tmp/s.ini", "--save", "--no-loader", "--once", "--quiet",
                   "--stats-every", "5", "--new-web-token"},
                  &options, &error),
            ServeCommand::Serve);
  EXPECT_EQ(options.settingsFile, "/tmp/s.ini");
  EXPECT_TRUE(options.save);
  EXPECT_FALSE(options.deployLoader);
  EXPECT_TRUE(options.once);
  EXPECT_TRUE(options.quiet);
  EXPECT_EQ(options.statsEverySeconds, 5);
  EXPECT_TRUE(options.newWebToken);
  // Arguments are taken from left to right and the first one that decides ends the parse. Here
  // 5000 is over the limit of 1000 and is refused before --help is reached; in the next call
  // --help comes first and the same bad value is not reported.
  EXPECT_EQ(Parse({"--delay", "5000", "--help"}, &options, &error), ServeCommand::Bad);
  EXPECT_EQ(Parse({"--help", "--delay", "5000"}, &options, &error), ServeCommand::Help);
  EXPECT_EQ(Parse({"--version"}, &options, &error), ServeCommand::Version);
  // Bundled short options, taken in order.
  EXPECT_EQ(Parse({"-qh"}, &options, &error), ServeCommand::Help);
  EXPECT_TRUE(options.quiet);
  ASSERT_EQ(Parse({"--stats-every=7", "-q"}, &options, &error), ServeCommand::Serve);
  // The first call left 5 in this same object, so 7 shows that the "=" form was read and replaced
  // it.
  EXPECT_EQ(options.statsEverySeconds, 7);
}

// Each message must match to the last character, so a change of wording in the parser needs the
// same change here. A message about a value starts with the option as it was typed, and for --set
// also with the setting's name, followed by the reason. Text that is no number and a number out of
// range get different reasons: "fast" needs a whole number, 1001 must be between 0 and 1000.
TEST(ServeOptions, BadOptionsAndValuesAreRefusedWithAClearMessage) {
  // The accepted types have a gap, so 1 is refused although it lies between 0 and 4. The case
  // 4294967296 is 2 to the power 32: cut to 32 bits it would turn into 0, which is an accepted
  // type.
  const std::string imageType =
      "\"Image Type\" is 0 (image file), 2 (drive through ASPI), 3 (drive through SCSI "
      "pass-through) or 4 (rom disc), not ";
  // One slash, 1024 letters and two more make 1027 characters, 4 over the limit of 1023. The table
  // below keeps only a pointer into this string, so it has to outlive the cases.
  const std::string longPath = "/" + std::string(1024, 'a') + "ZZ";
  const std::string webForm = "Web Page must be ADDRESS:PORT, such as 0.0.0.0:8080, or empty, not ";
  // The names in the order the message lists them. A setting that is added, renamed or moved
  // changes that message, and this text must follow.
  const std::string known =
      "\"GC Address\", \"PC Address\", \"GC Port\", \"PC Port\", \"Delay\", \"Cache\", "
      "\"Frequency\", \"Echo\", \"Image Type\", \"N64 Rom Name\", \"Image Name\", \"Aspi "
      "Drive\", \"Spti Drive\", \"Debug Mode\", \"Convert Rom\", \"Serve Unknown Rom\", "
      "\"Even Pacing\", \"Auto Pace\", \"Auto Pace Ceiling\", \"Emulator Image\", \"Web "
      "Page\", \"Rom Folder\", \"Web Host Names\"";
  struct Case {
    std::vector<const char*> arguments;
    std::string message;
  };
  // Some near misses differ in small ways. "Delay" lacks the "=" and "=5" lacks the name, and both
  // get the NAME=VALUE message. "--s" fits four options and is refused, while "--set" is accepted
  // elsewhere although "--settings" starts with it, as an exact name wins. In "-qx" the q is
  // known, so only "-x" is reported, and "--bogus=1" is reported without its value.
  const Case cases[] = {
      {{"--delay", "1001"}, "--delay: Delay must be between 0 and 1000"},
      // The page's address: an IPv4 address, a colon and a port from 1.
      {{"--web", "8080"}, "--web: " + webForm + "\"8080\""},
      {{"--web", "0.0.0.0"}, "--web: " + webForm + "\"0.0.0.0\""},
      {{"--web", "0.0.0.0:0"}, "--web: " + webForm + "\"0.0.0.0:0\""},
      {{"--web", "0.0.0.0:65536"}, "--web: " + webForm + "\"0.0.0.0:65536\""},
      {{"--web", "localhost:8080"}, "--web: " + webForm + "\"localhost:8080\""},
      {{"--web", "1.2.3.4:80x"}, "--web: " + webForm + "\"1.2.3.4:80x\""},
      {{"--web", "1.2.3:80"}, "--web: " + webForm + "\"1.2.3:80\""},
      {{"--set", "Web Page=:80"}, "--set Web Page: " + webForm + "\":80\""},
      {{"--delay", "-1"}, "--delay: Delay must be between 0 and 1000"},
      {{"--frequency", "1001"}, "--frequency: Frequency must be between 0 and 1000"},
      {{"--cache", "101"}, "--cache: Cache must be between 0 and 100"},
      {{"--set", "PC Port=65536"}, "--set PC Port: Port must be between 0 and 65535"},
      {{"--set", "GC Port=-5"}, "--set GC Port: Port must be between 0 and 65535"},
      {{"--set", "Delay=fast"}, "--set Delay: \"Delay\" needs a whole number, not \"fast\""},
      {{"--cache", "4MiB"}, "--cache: \"Cache\" needs a whole number, not \"4MiB\""},
      {{"--cache", ""}, "--cache: \"Cache\" needs a whole number, not \"\""},
      {{"--type", "rom"}, "--type: " + imageType + "\"rom\""},
      {{"--type", "5"}, "--type: " + imageType + "\"5\""},
      {{"--type", "-1"}, "--type: " + imageType + "\"-1\""},
      {{"--type", "1"}, "--type: " + imageType + "\"1\""},
      {{"--type", "4294967296"}, "--type: " + imageType + "\"4294967296\""},
      {{"--set", "Image Type=1"}, "--set Image Type: " + imageType + "\"1\""},
      {{"--set", "GC Address=garbage"},
       "--set GC Address: \"GC Address\" needs an IPv4 address such as 192.168.1.32, not "
       "\"garbage\""},
      // Three parts: the server's reader needs four, so it could not bind to this.
      {{"--set", "PC Address=192.168.1"},
       "--set PC Address: \"PC Address\" needs an IPv4 address such as 192.168.1.32, not "
       "\"192.168.1\""},
      {{"--set", "PC Address="},
       "--set PC Address: \"PC Address\" needs an IPv4 address such as 192.168.1.32, not \"\""},
      {{"--image", longPath.c_str()},
       "--image: \"Image Name\" is 1027 characters long; at most 1023 can be opened: give a "
       "shorter path"},
      {{"--settings", ""}, "--settings needs the path of a settings file, not an empty one"},
      {{"--set", "Delay"}, "--set needs NAME=VALUE, not \"Delay\""},
      {{"--set", "=5"}, "--set needs NAME=VALUE, not \"=5\""},
      {{"--rom"}, "--rom needs a value"},
      {{"--stats-every", "0"},
       "--stats-every needs a whole number of seconds from 1 to 86400, not \"0\""},
      {{"--port", "65536"}, "--port: Port must be between 0 and 65535"},
      {{"--port=5x"}, "--port: \"PC Port\" needs a whole number, not \"5x\""},
      {{"--console", "192.168.1"},
       "--console: \"GC Address\" needs an IPv4 address such as 192.168.1.32, not \"192.168.1\""},
      {{"--listen="},
       "--listen: \"PC Address\" needs an IPv4 address such as 192.168.1.32, not \"\""},
      {{"--set", "Convert Rom=2"}, "--set Convert Rom: Convert Rom must be between 0 and 1"},
      {{"--pace-ceiling", "15"}, "--pace-ceiling: Auto Pace Ceiling must be between 16 and 102400"},
      {{"--set", "Auto Pace Ceiling=102401"},
       "--set Auto Pace Ceiling: Auto Pace Ceiling must be between 16 and 102400"},
      {{"--pace-ceiling", "4MB/s"},
       "--pace-ceiling: \"Auto Pace Ceiling\" needs a whole number, not \"4MB/s\""},
      {{"--set", "Bogus=1"}, "--set Bogus: unknown setting \"Bogus\"; the settings are " + known},
      // Names are matched as the settings file spells them.
      {{"--set", "pc port=1"},
       "--set pc port: unknown setting \"pc port\"; the settings are " + known},
      {{"--bogus"}, "unknown option \"--bogus\""},
      {{"--bogus=1"}, "unknown option \"--bogus\""},
      {{"-x"}, "unknown option \"-x\""},
      {{"-qx"}, "unknown option \"-x\""},
      {{"--s", "x"}, "option \"--s\" is ambiguous: --settings, --set, --save, --stats-every"},
      {{"--once=yes"}, "--once takes no value, not \"--once=yes\""},
      {{"--delay"}, "--delay needs a value"},
      {{"game.z64"},
       "unexpected argument \"game.z64\": every setting is given by an option, e.g. --rom "
       "game.z64"},
      {{"--", "--rom"}, "unexpected argument \"--rom\" after \"--\", which ends the options"},
  };
  for (const Case& c : cases) {
    // Many cases start with the same argument, such as --set, so the expected message is the
    // better label.
    SCOPED_TRACE(c.message);
    ServeOptions options;
    std::string error;
    EXPECT_EQ(Parse(c.arguments, &options, &error), ServeCommand::Bad);
    EXPECT_EQ(error, c.message);
  }
}

// Follows values from the command line into a store that already holds the defaults. The parser
// keeps "7" as text; GetInt giving back the number 7 shows that applying the options stored it in
// a form the typed getters can read.
TEST(ServeOptions, OptionsOverrideTheFileForThisRunOnly) {
  SettingsStore settings;
  AddDefaultSettings(settings);
  ServeOptions options;
  std::string error;
  ASSERT_EQ(Parse({"--delay", "7", "--set", "Spti Drive=sr1"}, &options, &error),
            ServeCommand::Serve);
  ApplyServeOptions(options, settings);
  int32_t delay = 0;
  // Room for "sr1" and its ending zero, with the size handed to GetString.
  char drive[16] = "";
  ASSERT_TRUE(settings.GetInt("Delay", &delay));
  ASSERT_TRUE(settings.GetString("Spti Drive", drive, sizeof drive));
  EXPECT_EQ(delay, 7);
  EXPECT_STREQ(drive, "sr1");
}

// The kind that a text was printed with decides, not its words: quiet mode
// keeps failures only, the live mode leaves out the marks of progress.
TEST(ConsolePaneFilter, FailureAndMarkTexts) {
  constexpr MessageKind kProgress = MessageKind::Progress;
  constexpr MessageKind kFailure = MessageKind::Failure;
  struct Case {
    const char* text;
    MessageKind kind;
    // The expected answers for NoMarks and FailuresOnly. Everything has no column, because it must
    // show each row whatever its kind.
    bool withoutMarks;
    bool failuresOnly;
  };
  // The marks are the short progress texts with no line end: ".", "C" and "X.". The empty text is
  // progress too but does not count as a mark, so NoMarks lets it through. Failures pass both
  // filters.
  const Case cases[] = {
      {"Error opening N64 Rom file\n", kFailure, true, true},
      {"Socket error 9 occured during select!\n", kFailure, true, true},
      {"Can't stop server, Server not running\n", kFailure, true, true},
      {"Unknown image type\n", kFailure, true, true},
      {"Invalid address, address not avilable\n", kFailure, true, true},
      {"Timeout waiting for server to stop!\n", kFailure, true, true},
      {"\nStarting server...\n", kProgress, true, false},
      {"Connection closed by client\n", kProgress, true, false},
      // Words of a failure in a progress text, as a path may hold them.
      {"Error.iso opened\n", kProgress, true, false},
      {".", kProgress, false, false},
      {"C", kProgress, false, false},
      {"X.", kProgress, false, false},
      {"", kProgress, true, false},
  };
  for (const Case& c : cases) {
    // Printed with quotes and escapes, so that line ends and the empty text can be seen in a
    // failure report.
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_TRUE(PaneShows(PaneFilter::Everything, c.kind, c.text));
    EXPECT_EQ(PaneShows(PaneFilter::NoMarks, c.kind, c.text), c.withoutMarks);
    EXPECT_EQ(PaneShows(PaneFilter::FailuresOnly, c.kind, c.text), c.failuresOnly);
  }
}

// --help names the ceiling that automatic pacing keeps while the setting is
// unset, the value the settings take, in a whole line.
TEST(ServeUsage, NamesTheCeilingWithoutItsSetting) {
  // Built from the constant, so the help text fails here if it names another number. The line end
  // at the close shows that nothing follows on that line.
  const std::string line =
      "KiB/s, 16 to 102400 (without it, " + std::to_string(kUnsetAutoPaceCeiling) + ")\n";
  EXPECT_NE(ServeUsage().find(line), std::string::npos) << ServeUsage();
}

// The progress line mixes totals and a rate: size, requests and resends come from the newer
// snapshot, while the speed uses only what was added since the older one. Here 3 MiB less 1 MiB is
// 2097152 bytes, over 2.0 s 1048576 bytes a second, shown as 1.05 MB/s. Sizes count in units of
// 1024 and speeds in units of 1000, so 2 MiB in 2 s does not read as 1.00.
TEST(TransferReport, LinesSayWhatWasServed) {
  ServerStatistics before;
  ServerStatistics now;
  now.payloadBytes = 3 * 1024 * 1024;
  now.readRequests = 48;
  now.resendRequests = 2;
  before.payloadBytes = 1024 * 1024;
  // An empty time stands for no request so far and changes the end of the line.
  EXPECT_EQ(FormatProgress(now, before, 2.0, ""),
            "served 3.0 MiB, 1.05 MB/s, 48 requests, 2 resends, no request yet");
  EXPECT_EQ(FormatProgress(now, before, 2.0, "14:05:09"),
            "served 3.0 MiB, 1.05 MB/s, 48 requests, 2 resends, last request at 14:05:09");
  // Nanoseconds, so this is the 4.0 s of serving in the summary. The average is 3145728 bytes over
  // 4 s, 786432 bytes a second, which rounds to 0.79 MB/s.
  now.servingNanoseconds = 4'000'000'000;
  EXPECT_EQ(FormatSummary(now, 4.0),
            "Served 3.0 MiB in 48 requests and 2 resends over 4.0 s, 4.0 s of it serving (0.79 "
            "MB/s average)");
  // The speed is handed in ready-made and only formatted, with two decimals; this shorter line
  // leaves out the number of requests.
  EXPECT_EQ(FormatTitleStatistics(now, 1.5), "3.0 MiB served, 1.50 MB/s, 2 resends");
}

}  // namespace
}  // namespace tarnwick
