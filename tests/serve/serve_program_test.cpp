// tarnwick-serve run as a user runs it: from its own folder with its
// "settings.ini" and "n64emu.gcm", serving console-sim over 127.0.0.1.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "console_sim.h"
#include "expected_disc.h"
#include "platform/local_addresses.h"
#include "support/archive_fixture.h"
#include "support/held_port.h"
#include "support/temp_dir.h"

namespace tarnwick::test {
namespace {

constexpr int32_t kImageSize = 12 * 1024 * 1024;  // reaches into the rom window
constexpr int32_t kRomSize = 1024 * 1024 + 77;

class ServeProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    program = dir.File("tarnwick-serve");
    std::filesystem::copy_file(TARNWICK_SERVE_PROGRAM, program);
    // A cross-build's program runs through its emulator: a script of the
    // same name in another folder starts it, so that its own folder (where it
    // finds "settings.ini") and its name stay as they are.
    const std::string emulator = TARNWICK_SERVE_EMULATOR;
    if (!emulator.empty()) {
      const std::string copy = program;
      program = starter.File("tarnwick-serve");
      ASSERT_TRUE(WriteFile(program, "#!/bin/sh\nexec '" + emulator + "' '" + copy + "' \"$@\"\n"));
      std::filesystem::permissions(program, std::filesystem::perms::owner_exec,
                                   std::filesystem::perm_options::add);
    }
    ASSERT_TRUE(WritePatternFile(dir.File("n64emu.gcm"), kImageSize, 1));
    ASSERT_TRUE(test::WriteRomFile(dir.File("game.z64"), kRomSize, 2));
    ASSERT_TRUE(WriteFile(dir.File("settings.ini"),
                          "[ GC Address ]\n127.0.0.1\n\n[ PC Address ]\n127.0.0.1\n\n"
                          "[ PC Port ]\n0\n\n[ Delay ]\n0\n\n"));
  }

  bool Run(std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), {"--no-loader", "--stats-every", "1"});
    return child.Start(program, arguments, dir.Path());
  }

  // A port on 127.0.0.1 that was free a moment ago, for a run whose
  // standard output, where the bound port is told, is not read.
  static int FreePort() {
    HeldPort held;
    return held.port;
  }

  // Reads a little from the server at `port`, trying again while it starts.
  bool ReadsFrom(int port) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      std::vector<uint8_t> bytes;
      if (Console(port)->Read(0, 4096, 4096, &bytes, nullptr)) {
        return true;
      }
    }
    return false;
  }

  // The port of the `nth` session (from 1) of `process`, once it serves; 0
  // when it does not come.
  static int SessionPort(ChildProcess& process, int nth) {
    const std::regex serving("Serving on 127\\.0\\.0\\.1:([0-9]+),");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      int seen = 0;
      const std::string& output = process.Output();
      for (auto it = std::sregex_iterator(output.begin(), output.end(), serving);
           it != std::sregex_iterator(); ++it) {
        if (++seen == nth) {
          return std::atoi((*it)[1].str().c_str());
        }
      }
      if (!process.Collect(50)) {
        break;
      }
    }
    return 0;
  }
  int SessionPort(int nth) { return SessionPort(child, nth); }

  std::unique_ptr<sim::ConsoleSim> Console(int port, uint32_t dropEvery = 0) {
    sim::ConsoleSimOptions options;
    options.serverPort = static_cast<uint16_t>(port);
    options.dropEvery = dropEvery;
    options.replyTimeoutMs = 30;  // loopback: a lost block is known quickly
    auto console = std::make_unique<sim::ConsoleSim>();
    EXPECT_TRUE(console->Open(options)) << console->Error();
    return console;
  }

  TempDir dir;
  TempDir starter;
  std::string program;
  ChildProcess child;
};

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST_F(ServeProgram, ServesTheRomDiscAndCountsWhatTheConsoleSaw) {
  ASSERT_TRUE(Run({"--rom=game.z64", "--console=127.0.0.1", "--listen", "127.0.0.1"}));
  ASSERT_TRUE(child.WaitForOutput("Serving on")) << child.Output() << child.Errors();
  const int port = SessionPort(1);
  auto console = Console(port, 7);
  // The whole disc: the image, the rom in its window and the 0xFF after it.
  std::vector<uint8_t> bytes;
  sim::ReadStats seen;
  ASSERT_TRUE(console->Read(0, kImageSize, 1 << 20, &bytes, &seen)) << console->Error();
  sim::ExpectedDisc expected;
  ASSERT_TRUE(expected.Open(dir.File("n64emu.gcm"), dir.File("game.z64")));
  int64_t mismatch = 0;
  ASSERT_TRUE(expected.Compare(0, bytes, &mismatch));
  EXPECT_EQ(mismatch, -1);

  // A statistics line (every second) that has seen the requests.
  EXPECT_TRUE(child.WaitForErrors(std::to_string(seen.requests) + " requests")) << child.Errors();
  child.Signal(SIGTERM);
  ASSERT_EQ(child.Wait(), 0) << child.Output();
  const std::string& output = child.Output();
  EXPECT_NE(output.find("\nStarting server...\n" + RomFixtureLine(kRomSize) + "Server started\n"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("\nStopping server...\nServer stopped\n"), std::string::npos);
  const std::string counts = " in " + std::to_string(seen.requests) + " requests and " +
                             std::to_string(seen.resends) + " resends";
  EXPECT_NE(output.find(counts), std::string::npos) << output;
  EXPECT_GT(seen.resends, 0u);
}

// Behind a console's 100 Mbit/s link (console-sim's adapter model with its
// defaults: a 15-page ring read out at 3 MB/s) the default bursts of 17
// overflow the ring; the same average rate evenly spaced fits it, and
// automatic pacing finds a pace of its own and tells it. Every byte arrives
// in each case.
TEST_F(ServeProgram, EvenAndAutomaticPacingThroughTheConsoleModel) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    int32_t length;  // the bursts lose half their frames: a short read
  };
  const Case cases[] = {
      {"default bursts", {}, 64 * 1024},
      {"even pacing", {"--even-pacing"}, 1 << 20},
      {"automatic pacing", {"--auto-pace"}, 1 << 20},
  };
  double lostShare[std::size(cases)] = {};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = {"--rom",       "game.z64",      "--delay",
                                          "20",          "--frequency",   "16",
                                          "--no-loader", "--stats-every", "3600"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    ChildProcess server;
    ASSERT_TRUE(server.Start(program, arguments, dir.Path()));
    const int port = SessionPort(server, 1);
    ASSERT_NE(port, 0) << server.Output() << server.Errors();

    sim::ConsoleSimOptions options;
    options.serverPort = static_cast<uint16_t>(port);
    options.replyTimeoutMs = 30;
    options.maxRetries = 1000;  // the bursts' resends are lost again and again
    options.model = sim::AdapterModelSettings{};
    sim::ConsoleSim console;
    ASSERT_TRUE(console.Open(options)) << console.Error();
    std::vector<uint8_t> bytes;
    sim::ReadStats seen;
    ASSERT_TRUE(console.Read(0, c.length, 64 * 1024, &bytes, &seen)) << console.Error();
    sim::ExpectedDisc expected;
    ASSERT_TRUE(expected.Open(dir.File("n64emu.gcm"), dir.File("game.z64")));
    int64_t mismatch = 0;
    ASSERT_TRUE(expected.Compare(0, bytes, &mismatch));
    EXPECT_EQ(mismatch, -1);
    ASSERT_GT(seen.modelOffered, 0u);
    lostShare[i] = static_cast<double>(seen.modelDroppedInRing + seen.modelDroppedAtSwitch) /
                   static_cast<double>(seen.modelOffered);

    server.Signal(SIGTERM);
    ASSERT_EQ(server.Wait(), 0) << server.Output();
    // Only automatic pacing tells a pace of its own, one a user could keep.
    const std::regex pace(", pace ([0-9]+)/([0-9]+) even\n");
    std::smatch found;
    const bool told = std::regex_search(server.Output(), found, pace);
    EXPECT_EQ(told, c.options == std::vector<std::string>{"--auto-pace"}) << server.Output();
    if (told) {
      EXPECT_GE(std::atoi(found[1].str().c_str()), 1);
      EXPECT_GE(std::atoi(found[2].str().c_str()), 1);
    }
  }
  // Far apart on any machine: the bursts lose about half, even pacing next to
  // nothing; a busy machine's late wake-ups cost the even pace a few frames.
  EXPECT_GT(lostShare[0], 0.2) << "bursts lost " << lostShare[0];
  EXPECT_LT(lostShare[1] * 5, lostShare[0])
      << "even pacing lost " << lostShare[1] << ", the bursts " << lostShare[0];
  EXPECT_LT(lostShare[2], 0.1) << "automatic pacing lost " << lostShare[2];
}

// A zipped byte-swapped (.v64) rom reads back as the unpacked file's bytes,
// and as the big-endian rom with --big-endian.
TEST_F(ServeProgram, AZippedByteSwappedRomReadsBackAsHeldOrBigEndian) {
  // Real roms come in whole 4-byte words.
  constexpr int32_t kWordRomSize = 1024 * 1024 + 76;
  ASSERT_TRUE(WriteRomFile(dir.File("big.z64"), kWordRomSize, 4));
  std::string swapped = ReadFile(dir.File("big.z64"));
  for (size_t at = 0; at + 2 <= swapped.size(); at += 2) {
    std::swap(swapped[at], swapped[at + 1]);
  }
  ASSERT_TRUE(WriteFile(dir.File("game.v64"), swapped));
  ASSERT_TRUE(WriteArchive(dir.File("game.zip"), ArchiveKind::Zip, {{"game.v64", swapped}}));
  // Where the emulator's disc holds the rom.
  constexpr int32_t kRomWindowStart = 0xA0FA00;
  struct Case {
    std::vector<std::string> extra;
    const char* expectedRom;
  };
  const Case cases[] = {{{}, "game.v64"}, {{"--big-endian"}, "big.z64"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expectedRom);
    std::vector<std::string> arguments = {"--rom", "game.zip", "--no-loader"};
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    ChildProcess server;
    ASSERT_TRUE(server.Start(program, arguments, dir.Path()));
    const int port = SessionPort(server, 1);
    ASSERT_NE(port, 0) << server.Output() << server.Errors();
    sim::ReadStats seen;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(Console(port, 5)->Read(kRomWindowStart, kWordRomSize, 1 << 16, &bytes, &seen));
    sim::ExpectedDisc expected;
    ASSERT_TRUE(expected.Open(dir.File("n64emu.gcm"), dir.File(c.expectedRom)));
    int64_t mismatch = 0;
    ASSERT_TRUE(expected.Compare(kRomWindowStart, bytes, &mismatch));
    EXPECT_EQ(mismatch, -1);
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(), 0);
  }
}

TEST_F(ServeProgram, AStopRequestDuringAPacedReadStopsWithTheSummary) {
  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    ChildProcess server;
    ASSERT_TRUE(server.Start(
        program, {"--rom", "game.z64", "--delay", "400", "--frequency", "1", "--no-loader"},
        dir.Path()));
    auto console = Console(SessionPort(server, 1));
    // 33 blocks with a pause after each: 12.8 s unless the stop cuts it short.
    ASSERT_TRUE(console->SendReadRequest(0, 32 * 1024));
    sim::Datagram first;
    ASSERT_TRUE(console->Receive(&first, 5000));
    server.Signal(signal);
    ASSERT_EQ(server.Wait(std::chrono::seconds(5)), 0) << server.Output();
    EXPECT_NE(server.Output().find("Server stopped\nServed "), std::string::npos)
        << server.Output();
    EXPECT_EQ(server.Errors().find("Timeout"), std::string::npos) << server.Errors();
  }
}

// With both streams in one pipe, as a service's journal takes them: the marks
// of "Echo" only when --echo asks for them, each statistics line and the
// summary on a line of their own, and no empty line.
TEST_F(ServeProgram, InOnePipeMarksComeOnlyWithEchoAndEveryReportHasItsLine) {
  const std::regex marksLine("(^|\n)[.CX]+\n");
  const std::regex runOn("[.CX](served|Served) ");
  for (const bool echo : {false, true}) {
    SCOPED_TRACE(echo);
    std::vector<std::string> arguments = {
        "-c",          "exec \"$0\" \"$@\" 2>&1", program, "--rom", "game.z64", "--cache", "1",
        "--no-loader", "--stats-every",           "1"};
    if (echo) {
      arguments.emplace_back("--echo");
    }
    ChildProcess server;
    ASSERT_TRUE(server.Start("/bin/sh", arguments, dir.Path()));
    auto console = Console(SessionPort(server, 1));
    // Reads on both sides of a statistics line, with cache fills among them.
    for (int round = 0; round < 2; ++round) {
      std::vector<uint8_t> bytes;
      ASSERT_TRUE(
          console->Read(round * 2 * 1024 * 1024, 3 * 1024 * 1024, 64 * 1024, &bytes, nullptr));
      // A statistics line comes every second.
      std::this_thread::sleep_for(std::chrono::milliseconds(1200));
      server.Collect(0);
    }
    server.Signal(SIGTERM);
    ASSERT_EQ(server.Wait(), 0) << server.Output();
    const std::string& output = server.Output();
    EXPECT_EQ(std::regex_search(output, marksLine), echo) << output;
    EXPECT_FALSE(std::regex_search(output, runOn)) << output;
    EXPECT_EQ(output.find("\n\n"), std::string::npos) << output;
    EXPECT_NE(output.find("\nServed "), std::string::npos) << output;
  }
}

// --emulator-image serves the rom disc made from an image anywhere, and one
// that is not there is told by its path and the setting that named it.
TEST_F(ServeProgram, TheEmulatorImageOptionNamesTheImage) {
  std::filesystem::create_directory(dir.File("images"));
  std::filesystem::rename(dir.File("n64emu.gcm"), dir.File("images/other.gcm"));
  ASSERT_TRUE(Run({"--rom", "game.z64", "--emulator-image", "images/other.gcm", "--once"}));
  auto console = Console(SessionPort(1));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(console->Read(0, 64 * 1024, 64 * 1024, &bytes, nullptr)) << console->Error();
  sim::ExpectedDisc expected;
  ASSERT_TRUE(expected.Open(dir.File("images/other.gcm"), dir.File("game.z64")));
  int64_t mismatch = 0;
  ASSERT_TRUE(expected.Compare(0, bytes, &mismatch));
  EXPECT_EQ(mismatch, -1);
  ASSERT_TRUE(console->SendRaw("", 0));
  EXPECT_EQ(child.Wait(), 0) << child.Errors();

  ChildProcess missing;
  ASSERT_TRUE(missing.Start(
      program, {"--rom", "game.z64", "--emulator-image=none.gcm", "--no-loader"}, dir.Path()));
  EXPECT_EQ(missing.Wait(), 1);
  EXPECT_NE(missing.Errors().find("Error opening N64 Disc file\nThe emulator image none.gcm could "
                                  "not be opened (No such file or directory); check the path in "
                                  "\"Emulator Image\"\n"),
            std::string::npos)
      << missing.Errors();
}

TEST_F(ServeProgram, AClosedConnectionStartsTheNextSessionOnTheSameDisc) {
  ASSERT_TRUE(Run({"--rom", "game.z64"}));
  ASSERT_TRUE(child.WaitForOutput("Serving on"));
  std::vector<uint8_t> first;
  // The close comes from the port that read, as only it ends the session.
  auto reader = Console(SessionPort(1));
  ASSERT_TRUE(reader->Read(0, 8192, 8192, &first, nullptr));
  ASSERT_TRUE(reader->SendRaw("", 0));
  ASSERT_TRUE(child.WaitForOutput("Connection closed by client\n"));
  // The first session's summary, then the second session. On a slow machine
  // the worker's first cache fill may outlast the console's patience, which
  // then asks again, so the summary's counts are not looked at.
  ASSERT_TRUE(child.WaitForOutput("Connection closed by client\nServed 0.0 MiB in "))
      << child.Output();
  const int secondPort = SessionPort(2);
  ASSERT_NE(secondPort, 0) << child.Output();
  std::vector<uint8_t> second;
  ASSERT_TRUE(Console(secondPort)->Read(0, 8192, 8192, &second, nullptr));
  EXPECT_EQ(first, second);
  child.Signal(SIGINT);
  ASSERT_EQ(child.Wait(), 0);
  EXPECT_EQ(Count(child.Output(), "Server started\n"), 2u);
}

TEST_F(ServeProgram, OnceEndsWithTheConnectionAndSaveWritesTheSettingsBack) {
  ASSERT_TRUE(Run({"--rom", "game.z64", "--once", "--save", "--delay", "7"}));
  ASSERT_TRUE(child.WaitForOutput("Serving on"));
  ASSERT_TRUE(Console(SessionPort(1))->SendRaw("", 0));
  ASSERT_EQ(child.Wait(), 0) << child.Output();
  EXPECT_EQ(Count(child.Output(), "Server started\n"), 1u);
  const std::string saved = ReadFile(dir.File("settings.ini"));
  EXPECT_NE(saved.find("[ Delay ]\n7\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("[ N64 Rom Name ]\ngame.z64\n"), std::string::npos) << saved;
}

// What was edited in the file while it served stays through --save, beside
// the command line's own settings.
TEST_F(ServeProgram, SaveKeepsWhatWasEditedInTheFileWhileItServed) {
  ASSERT_TRUE(Run({"--rom", "game.z64", "--save", "--delay", "7"}));
  ASSERT_TRUE(child.WaitForOutput("Serving on")) << child.Errors();
  ASSERT_TRUE(WriteFile(dir.File("settings.ini"),
                        "[ GC Address ]\n127.0.0.1\n\n[ PC Address ]\n127.0.0.1\n\n"
                        "[ PC Port ]\n44109\n\n[ Delay ]\n0\n\n[ Volume ]\n3\n\n"));
  child.Signal(SIGINT);
  ASSERT_EQ(child.Wait(), 0) << child.Errors();
  const std::string saved = ReadFile(dir.File("settings.ini"));
  for (const char* kept : {"[ PC Port ]\n44109\n", "[ Delay ]\n7\n", "[ N64 Rom Name ]\ngame.z64\n",
                           "[ Volume ]\n3\n"}) {
    EXPECT_NE(saved.find(kept), std::string::npos) << kept << " in\n" << saved;
  }
}

// A settings file named on the command line is made by --save; a save that
// fails says why and exits 1.
TEST_F(ServeProgram, SaveCreatesANamedSettingsFileAndAFailedSaveIsAnError) {
  struct Case {
    const char* file;
    const char* before;  // the file's bytes before the run; null: no file
    int exitStatus;
    const char* errors;
  };
  const Case cases[] = {
      {"new.ini", nullptr, 0, ""},
      {"no-such-folder/new.ini", nullptr, 1, "cannot save settings to \"no-such-folder/new.ini\""},
      // A file that holds no settings is not written over.
      {"notes.txt", "to do: buy milk\n", 1,
       "tarnwick-serve: not saving settings over \"notes.txt\": it held no settings when it was "
       "loaded, so it is kept as it is; move it away, and the next save writes a new settings "
       "file there; or name another settings file with --settings\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    if (c.before != nullptr) {
      ASSERT_TRUE(WriteFile(dir.File(c.file), c.before));
    }
    ChildProcess run;
    ASSERT_TRUE(run.Start(
        program,
        {"--settings", c.file, "--save", "--once", "--no-loader", "--rom", "game.z64", "--set",
         "GC Address=127.0.0.1", "--set", "PC Address=127.0.0.1", "--set", "PC Port=0"},
        dir.Path()));
    const int port = SessionPort(run, 1);
    ASSERT_NE(port, 0) << run.Errors();
    ASSERT_TRUE(Console(port)->SendRaw("", 0));
    EXPECT_EQ(run.Wait(), c.exitStatus) << run.Errors();
    EXPECT_NE(run.Errors().find(c.errors), std::string::npos) << run.Errors();
    // The file in use is named before the start.
    EXPECT_EQ(run.Output().find("Settings file: " + std::string(c.file) + "\nStarting server"), 0u)
        << run.Output();
    if (c.exitStatus == 0) {
      EXPECT_NE(ReadFile(dir.File(c.file)).find("[ N64 Rom Name ]\ngame.z64\n"), std::string::npos);
    }
    if (c.before != nullptr) {
      EXPECT_EQ(ReadFile(dir.File(c.file)), c.before);
    }
  }
}

// A bad option or value: one line naming it and where to read more, on
// standard error, exit status 2, nothing served. The GNU forms of the options.
TEST_F(ServeProgram, ABadOptionOrValueGetsOneLineAndExitStatus2) {
  struct Case {
    std::vector<std::string> arguments;
    const char* fault;
  };
  const Case cases[] = {
      {{"--cache", "101"}, "--cache: Cache must be between 0 and 100"},
      {{"--cache=101"}, "--cache: Cache must be between 0 and 100"},
      {{"--bogus"}, "unknown option \"--bogus\""},
      {{"--rom=game.z64", "-x"}, "unknown option \"-x\""},
      {{"--rom"}, "--rom needs a value"},
      {{"--once=1"}, "--once takes no value, not \"--once=1\""},
      {{"game.z64"},
       "unexpected argument \"game.z64\": every setting is given by an option, e.g. --rom "
       "game.z64"},
      {{"--type", "9"},
       "--type: \"Image Type\" is 0 (image file), 2 (drive through ASPI), 3 (drive through SCSI "
       "pass-through) or 4 (rom disc), not \"9\""},
      {{"--set", "Image Name=" + std::string(1030, 'n'), "--type", "0"},
       "--set Image Name: \"Image Name\" is 1030 characters long; at most 1023 can be opened: "
       "give a shorter path"},
      {{"--set=Bogus=1"},
       "--set Bogus: unknown setting \"Bogus\"; the settings are \"GC Address\", \"PC "
       "Address\", \"GC Port\", \"PC Port\", \"Delay\", \"Cache\", \"Frequency\", \"Echo\", "
       "\"Image Type\", \"N64 Rom Name\", \"Image Name\", \"Aspi Drive\", \"Spti Drive\", "
       "\"Debug Mode\", \"Convert Rom\", \"Serve Unknown Rom\", \"Even Pacing\", \"Auto Pace\", "
       "\"Auto Pace Ceiling\", \"Emulator Image\", \"Web Page\", \"Rom Folder\", \"Web Host "
       "Names\""},
      {{"--port", "70000"}, "--port: Port must be between 0 and 65535"},
      {{"--console", "console"},
       "--console: \"GC Address\" needs an IPv4 address such as 192.168.1.32, not \"console\""},
      {{"--listen=10.0"},
       "--listen: \"PC Address\" needs an IPv4 address such as 192.168.1.32, not \"10.0\""},
      // Read as people write addresses, never as some other address.
      {{"--console", "127.0.0.257"},
       "--console: \"GC Address\" needs an IPv4 address such as 192.168.1.32, not "
       "\"127.0.0.257\""},
      {{"--listen", "999.1.1.1"},
       "--listen: \"PC Address\" needs an IPv4 address such as 192.168.1.32, not \"999.1.1.1\""},
      {{"--set", "GC Address=1.2.3.4 junk"},
       "--set GC Address: \"GC Address\" needs an IPv4 address such as 192.168.1.32, not \"1.2.3.4 "
       "junk\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    ChildProcess run;
    ASSERT_TRUE(run.Start(program, c.arguments, dir.Path()));
    EXPECT_EQ(run.Wait(), 2);
    EXPECT_EQ(run.Errors(), "tarnwick-serve: " + std::string(c.fault) +
                                "\nTry 'tarnwick-serve --help' for more information.\n");
    EXPECT_EQ(run.Output(), "");
  }
}

// What goes where: progress on standard output, failures on standard error,
// each with its exit status.
TEST_F(ServeProgram, FailuresGoToStandardErrorAndProgressToStandardOutput) {
  // A port that another socket holds: the bind fails.
  HeldPort held;
  ASSERT_NE(held.port, 0);
  const std::string heldPort = std::to_string(held.port);
  struct Case {
    std::vector<std::string> arguments;
    int exitStatus;
    std::string output;  // expected in standard output
    std::string errors;  // expected in standard error
  };
  const Case cases[] = {
      {{"--settings", "missing.ini"},
       1,
       "",
       "cannot open settings file \"missing.ini\": No such file or directory (leave out "
       "--settings, or add --save to create it)"},
      {{"--settings", "."}, 1, "", "settings file \".\" is a folder, not a regular file"},
      {{"--rom=missing.z64", "--no-loader"},
       1,
       "\nStarting server...\n",
       "Error opening N64 Rom file\nThe rom missing.z64 (\"N64 Rom Name\") could not be opened (No "
       "such file or directory)\nError starting server...\n"},
      {{"--rom", "game.z64", "--no-loader", "--listen=127.0.0.1", "--port", heldPort},
       1,
       "\nStarting server...\n",
       "Port " + heldPort + " on 127.0.0.1 is in use by another program"},
      {{"--help"}, 0, "Usage: tarnwick-serve [OPTION]...\n", ""},
      {{"--version"},
       0,
       "tarnwick-serve (Tarnwick) 1.0.0.0\nCopyright (C) 2026 the Tarnwick developers\nLicense "
       "MIT",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    ChildProcess run;
    ASSERT_TRUE(run.Start(program, c.arguments, dir.Path()));
    EXPECT_EQ(run.Wait(), c.exitStatus);
    EXPECT_NE(run.Output().find(c.output), std::string::npos) << run.Output();
    EXPECT_NE(run.Errors().find(c.errors), std::string::npos) << run.Errors();
    // No failure among the progress, and no progress among the failures.
    EXPECT_EQ(run.Output().find("Error"), std::string::npos) << run.Output();
    EXPECT_EQ(run.Errors().find("Starting server"), std::string::npos) << run.Errors();
    if (c.exitStatus == 0) {
      EXPECT_EQ(run.Errors(), "");
    }
  }
}

// The help names every option, and --version tells the licence.
TEST_F(ServeProgram, TheHelpListsEveryOption) {
  ChildProcess run;
  ASSERT_TRUE(run.Start(program, {"--help"}, dir.Path()));
  ASSERT_EQ(run.Wait(), 0);
  for (const char* option :
       {"--settings FILE",   "--rom PATH",       "--image PATH",       "--type N",
        "--console ADDRESS", "--listen ADDRESS", "--port N",           "--delay MS",
        "--frequency N",     "--cache MIB",      "--echo, --no-echo",  "--debug",
        "--big-endian",      "--unknown-rom",    "--set NAME=VALUE",   "--save",
        "--no-loader",       "--once",           "--stats-every SECS", "--quiet, -q",
        "--help, -h",        "--version",        "--rom=game.z64"}) {
    EXPECT_NE(run.Output().find(option), std::string::npos) << option;
  }
}

// Quiet mode prints the failures as they were printed, and no progress line.
TEST_F(ServeProgram, QuietPrintsTheFailuresOnly) {
  ChildProcess run;
  ASSERT_TRUE(run.Start(program, {"--rom", "missing.z64", "--quiet", "--no-loader"}, dir.Path()));
  EXPECT_EQ(run.Wait(), 1);
  EXPECT_EQ(
      run.Errors(),
      "Error opening N64 Rom file\nThe rom missing.z64 (\"N64 Rom Name\") could not be opened "
      "(No such file or directory)\nError starting server...\n");
  EXPECT_EQ(run.Output(), "");
}

// The end of a session wakes the main loop at once, whatever the statistics
// interval: the next session, or the exit of --once, never waits for a tick.
TEST_F(ServeProgram, ASessionsEndIsSeenAtOnceWithALongStatisticsInterval) {
  ASSERT_TRUE(child.Start(program, {"--rom", "game.z64", "--no-loader", "--stats-every", "3600"},
                          dir.Path()));
  for (int session = 1; session <= 20; ++session) {
    SCOPED_TRACE(session);
    const int port = SessionPort(session);
    ASSERT_NE(port, 0) << child.Output();
    std::vector<uint8_t> bytes;
    auto reader = Console(port);
    ASSERT_TRUE(reader->Read(0, 8192, 8192, &bytes, nullptr));
    ASSERT_TRUE(reader->SendRaw("", 0));
  }
  child.Signal(SIGINT);
  ASSERT_EQ(child.Wait(), 0);

  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE(run);
    ChildProcess once;
    ASSERT_TRUE(once.Start(program,
                           {"--rom", "game.z64", "--no-loader", "--once", "--stats-every", "3600"},
                           dir.Path()));
    const int port = SessionPort(once, 1);
    ASSERT_NE(port, 0);
    ASSERT_TRUE(Console(port)->SendRaw("", 0));
    EXPECT_EQ(once.Wait(), 0) << once.Output();
  }
}

// A flood of one unknown datagram from the console's address prints its line
// once and then its count, while serving goes on: the count comes without a
// stop or a statistics tick to bring it.
TEST_F(ServeProgram, AFloodOfOneUnknownDatagramPrintsItsLineAndThenItsCount) {
  // Fewer than the socket's default receive buffer holds, so that none is lost.
  constexpr int kFlood = 200;
  ASSERT_TRUE(child.Start(program, {"--rom", "game.z64", "--no-loader", "--stats-every", "3600"},
                          dir.Path()));
  const int port = SessionPort(1);
  ASSERT_NE(port, 0) << child.Output() << child.Errors();
  auto console = Console(port);
  const uint8_t unknown[6] = {7, 0, 0x34, 0x12, 9, 9};
  for (int i = 0; i < kFlood; ++i) {
    ASSERT_TRUE(console->SendRaw(unknown, sizeof unknown));
  }
  const std::string count = "Last message repeated " + std::to_string(kFlood - 1) + " times\n";
  EXPECT_TRUE(child.WaitForErrors(count)) << child.Errors();
  EXPECT_EQ(child.Errors(), "Unknown packet : 0007 1234\n" + count);
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(console->Read(0, 4096, 4096, &bytes, nullptr)) << console->Error();
  child.Signal(SIGTERM);
  EXPECT_EQ(child.Wait(), 0);
}

// Standard output's reader going or not reading ends the printing, never the
// serving: a stop still stops at once, saves and exits 0.
TEST_F(ServeProgram, AReaderThatGoesOrStopsReadingCostsNothingButTheOutput) {
  for (const bool closed : {true, false}) {
    SCOPED_TRACE(closed ? "output closed" : "output not read");
    const int port = FreePort();
    ASSERT_NE(port, 0);
    ChildProcess server;
    ASSERT_TRUE(server.Start(program,
                             {"--rom", "game.z64", "--no-loader", "--save", "--debug", "--delay",
                              "9", "--port=" + std::to_string(port)},
                             dir.Path()));
    if (closed) {
      server.CloseOutput();
    } else {
      server.LeaveOutputUnread();
    }
    ASSERT_TRUE(ReadsFrom(port)) << server.Errors();
    // Enough requests, each with its debug line, to fill the pipe many times.
    auto console = Console(port);
    for (int request = 0; request < 4000; ++request) {
      ASSERT_TRUE(console->SendReadRequest(0, 32));
    }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(console->Read(0, 4096, 4096, &bytes, nullptr));
    server.Signal(SIGTERM);
    ASSERT_EQ(server.Wait(), 0) << server.Errors();
    EXPECT_NE(ReadFile(dir.File("settings.ini")).find("[ Delay ]\n9\n"), std::string::npos);
    ASSERT_TRUE(WriteFile(dir.File("settings.ini"),
                          "[ GC Address ]\n127.0.0.1\n\n[ PC Address ]\n127.0.0.1\n\n"
                          "[ PC Port ]\n0\n\n[ Delay ]\n0\n\n"));
  }
}

// SIGTERM while the start unpacks an archive: the unpacking gives up at once,
// and the server is never told as started.
TEST_F(ServeProgram, AStopWhileAnArchiveUnpacksEndsTheStartUntold) {
  // The rom, then files of zeros a little smaller than the largest rom: each
  // is read through, which takes a while (written with deflate, which is
  // quick to write).
  std::vector<ArchiveFile> files = {{"game.z64", ReadFile(dir.File("game.z64"))}};
  for (int file = 0; file < 10; ++file) {
    files.push_back({"zeros" + std::to_string(file), "", 30 << 20});
  }
  ASSERT_TRUE(WriteArchive(dir.File("game.7z"), ArchiveKind::SevenZip, files, "deflate"));
  ChildProcess server;
  ASSERT_TRUE(server.Start(program, {"--rom", "game.7z", "--no-loader"}, dir.Path()));
  ASSERT_TRUE(server.WaitForOutput("\nStarting server...\n")) << server.Errors();
  server.Signal(SIGTERM);
  ASSERT_EQ(server.Wait(std::chrono::seconds(5)), 0) << server.Errors();
  EXPECT_NE(server.Output().find(
                "\nStarting server...\nStopped while starting: the server was not started\n"),
            std::string::npos)
      << server.Output();
  EXPECT_EQ(server.Output().find("Server started"), std::string::npos) << server.Output();
  EXPECT_EQ(server.Errors(), "");
}

// A stop while nobody reads either stream: the last lines of both wait under
// one deadline, so a stop costs that time once, not once for each stream.
TEST_F(ServeProgram, AStopWithBothStreamsUnreadWaitsForThemOnce) {
  const int port = FreePort();
  ASSERT_NE(port, 0);
  ChildProcess server;
  server.StartWithBothPipesFull();
  ASSERT_TRUE(server.Start(
      program,
      {"--rom", "game.z64", "--no-loader", "--stats-every", "1", "--port=" + std::to_string(port)},
      dir.Path()));
  ASSERT_TRUE(ReadsFrom(port));
  // By then the serving lines wait on standard output, and a statistics line
  // on standard error.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const auto signalled = std::chrono::steady_clock::now();
  server.Signal(SIGTERM);
  ASSERT_EQ(server.Wait(), 0);
  // Each stream used to be waited for 250 ms, one after the other.
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::milliseconds(400));
}

// The web page's link lines, with the token: one for the address given, one
// for each of this computer's addresses for 0.0.0.0. The program then waits
// for the page while it does not serve (no rom chosen here), and a SIGTERM
// still ends it at once.
TEST_F(ServeProgram, TheWebPagePrintsItsLinksAndWaitsWhileNotServing) {
  ASSERT_TRUE(WriteFile(dir.File("settings.ini"),
                        "[ GC Address ]\n127.0.0.1\n\n[ PC Address ]\n127.0.0.1\n\n"
                        "[ PC Port ]\n0\n\n[ N64 Rom Name ]\nmissing.z64\n\n"));
  const struct {
    const char* address;
    std::vector<std::string> hosts;
  } cases[] = {{"127.0.0.1", {"127.0.0.1"}}, {"0.0.0.0", LocalIpv4Addresses()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const std::string port = std::to_string(FreePort());
    ChildProcess server;
    ASSERT_TRUE(server.Start(
        program,
        {"--web", std::string(c.address) + ":" + port, "--rom-folder", dir.Path(), "--no-loader"},
        dir.Path()));
    ASSERT_TRUE(server.WaitForErrors("missing.z64")) << server.Output() << server.Errors();
    const std::regex link("Web page: http://([0-9.]+):" + port + "/\\?token=([0-9A-Za-z_-]+)\n");
    std::vector<std::string> hosts;
    std::string token;
    const std::string output = server.Output();
    for (auto it = std::sregex_iterator(output.begin(), output.end(), link);
         it != std::sregex_iterator(); ++it) {
      hosts.push_back((*it)[1].str());
      EXPECT_TRUE(token.empty() || token == (*it)[2].str());
      token = (*it)[2].str();
    }
    EXPECT_EQ(hosts, c.hosts) << output;
    // A start that failed does not end it.
    EXPECT_FALSE(server.Collect(300) && server.Wait(std::chrono::milliseconds(300)) != -1);
    const auto signalled = std::chrono::steady_clock::now();
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(), 0) << server.Errors();
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(5));
  }
}

// A start without a rom says where this program has one chosen: on the page
// when it is on, else on the command line; never "in the window".
TEST_F(ServeProgram, AStartWithoutARomSaysWhereToChooseOne) {
  ASSERT_TRUE(WriteFile(dir.File("settings.ini"),
                        "[ GC Address ]\n127.0.0.1\n\n[ PC Address ]\n127.0.0.1\n\n"
                        "[ PC Port ]\n0\n\n"));
  const struct {
    bool page;
    const char* advice;
  } cases[] = {{false, "Choose a rom with --rom, or set \"N64 Rom Name\" in "},
               {true, "Choose a rom on the web page or with --rom, or set \"N64 Rom Name\" in "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.advice);
    std::vector<std::string> arguments = {"--no-loader"};
    if (c.page) {
      arguments.insert(arguments.end(), {"--web", "127.0.0.1:" + std::to_string(FreePort())});
    }
    ChildProcess server;
    ASSERT_TRUE(server.Start(program, arguments, dir.Path()));
    ASSERT_TRUE(server.WaitForErrors(c.advice)) << server.Output() << server.Errors();
    EXPECT_EQ(server.Errors().find("in the window"), std::string::npos) << server.Errors();
    if (c.page) {
      server.Signal(SIGTERM);
    }
    EXPECT_EQ(server.Wait(), c.page ? 0 : 1) << server.Errors();
  }
}

// A page that cannot start: one line naming the address and what to change,
// exit status 1, nothing served.
TEST_F(ServeProgram, AWebPageThatCannotStartEndsWithOneLineAndStatus1) {
  const std::string port = std::to_string(FreePort());
  ChildProcess holder;
  ASSERT_TRUE(holder.Start(
      program, {"--rom", "game.z64", "--no-loader", "--web", "127.0.0.1:" + port}, dir.Path()));
  ASSERT_TRUE(holder.WaitForOutput("Web page: http://127.0.0.1:" + port)) << holder.Errors();
  const struct {
    std::string settings;
    std::string web;
    std::string line;
  } cases[] = {
      {"", "127.0.0.1:" + port, "cannot listen on 127.0.0.1:" + port},
      // A documentation address, which no computer has: the bind fails.
      {"", "192.0.2.1:" + port, "cannot listen on 192.0.2.1:" + port},
      {"[ Web Page ]\nbox:80\n\n", "",
       "Web Page must be ADDRESS:PORT, such as 0.0.0.0:8080, or empty, not \"box:80\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.web + c.settings);
    ASSERT_TRUE(WriteFile(dir.File("settings.ini"),
                          "[ GC Address ]\n127.0.0.1\n\n[ PC Address ]\n127.0.0.1\n\n"
                          "[ PC Port ]\n0\n\n" +
                              c.settings));
    std::vector<std::string> arguments = {"--rom", "game.z64", "--no-loader"};
    if (!c.web.empty()) {
      arguments.insert(arguments.end(), {"--web", c.web});
    }
    ChildProcess run;
    ASSERT_TRUE(run.Start(program, arguments, dir.Path()));
    EXPECT_EQ(run.Wait(), 1);
    EXPECT_EQ(Count(run.Errors(), "\n"), 1u) << run.Errors();
    EXPECT_NE(run.Errors().find(c.line), std::string::npos) << run.Errors();
    EXPECT_EQ(run.Output().find("Serving on"), std::string::npos) << run.Output();
  }
  holder.Signal(SIGTERM);
  EXPECT_EQ(holder.Wait(), 0);
}

}  // namespace
}  // namespace tarnwick::test
