// What the web page costs serving: tarnwick-serve's wake-ups over ten seconds
// without the page, with it on and no page open, with a page polling its
// state once a second and after that page closed; the console's rate of a
// rom window read with Delay 0 beside the same without the page, with a page
// polling once and 20 times a second; and the end after SIGTERM with a page
// open.
//
// The program runs from a folder of its own with an emulator image and a
// 32 MiB rom, bound to 127.0.0.1. A page is a thread that, as the page's
// script does, opens the printed link once and then asks GET
// /api/state?after=N with the cookie over one kept-alive connection.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "console_sim.h"
#include "pattern_file.h"
#include "system_probes.h"

extern char** environ;

namespace tarnwick::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kIdleSeconds = 10;
// Looked at by the user: under this many wake-ups in the idle time.
constexpr int kWakeUpTarget = 10;
// The console's rate with a page polling: at least this share of the rate without it.
constexpr double kRateTarget = 0.95;
// Looked at by the user: a stop ends the program within this time.
constexpr long long kStopTargetMs = 100;

constexpr int32_t kRomWindowStart = 0xA0FA00;
constexpr int32_t kRomBytes = 32 << 20;
constexpr int64_t kImageBytes = 12 << 20;
// The console's requests, as console-sim makes them by default.
constexpr int32_t kChunk = 65536;
// One run reads the window this many times, about a second at the rates
// seen here, so that a page polling once a second asks during it.
constexpr int kReadsPerRun = 8;
constexpr int kRateRounds = 7;
constexpr int kStopRuns = 5;

uint8_t RomByte(uint64_t at) {
  if (at < 4) {
    // The big-endian rom magic first: a rom without it is refused.
    static const uint8_t magic[4] = {0x80, 0x37, 0x12, 0x40};
    return magic[at];
  }
  return static_cast<uint8_t>((at * 2654435761u) >> 13);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Processor time of every thread of `pid` in seconds, to the nanosecond
// (the scheduler's own account, not the clock ticks of /proc/PID/stat).
double ProcessRunSeconds(int pid) {
  double seconds = 0;
  std::error_code error;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& entry : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream schedstat(entry.path() / "schedstat");
    unsigned long long ns = 0;
    if (schedstat >> ns) {
      seconds += static_cast<double>(ns) / 1e9;
    }
  }
  return seconds;
}

// tarnwick-serve, run from the folder, serving the rom to 127.0.0.1; with
// `web` also its page on 127.0.0.1.
class Serve {
 public:
  Serve(const std::string& folder, bool withPage) : web(withPage) {
    logPath = folder + "/serve-" + std::to_string(++started) + ".log";
    const int out =
        open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    std::vector<std::string> arguments = {folder + "/tarnwick-serve", "--rom", "roms/game.z64",
                                          "--no-loader"};
    if (web) {
      webPort = FreeTcpPort();
      arguments.insert(arguments.end(),
                       {"--web", "127.0.0.1:" + std::to_string(webPort), "--rom-folder", "roms"});
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
      argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, out, 2);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
      pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(out);
    if (pid > 0 && !AwaitStart()) {
      std::fprintf(stderr, "tarnwick-serve did not start; its output:\n%s\n",
                   ReadWhole(logPath).c_str());
      Stop();
    }
  }
  ~Serve() { Stop(); }
  Serve(const Serve&) = delete;
  Serve& operator=(const Serve&) = delete;

  bool Running() const { return pid > 0; }
  // Milliseconds from SIGTERM to its end, -1 past 5 s (it is then killed).
  long long Stop() {
    if (pid <= 0) {
      return -1;
    }
    kill(pid, SIGTERM);
    const long long ms = EndsWithin(pid, 5000);
    pid = -1;
    return ms;
  }

  const bool web;
  int pid = -1;
  int port = 0;  // the console's UDP port
  int webPort = 0;
  std::string token;

 private:
  // Until the serving line (and the page's link) are out.
  bool AwaitStart() {
    const std::regex serving("Serving on 127\\.0\\.0\\.1:([0-9]+),");
    const std::regex link("Web page: http://127\\.0\\.0\\.1:[0-9]+/\\?token=([0-9A-Za-z_-]+)");
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
      const std::string text = ReadWhole(logPath);
      std::smatch match;
      if (std::regex_search(text, match, serving)) {
        port = std::stoi(match[1].str());
      }
      if (web && std::regex_search(text, match, link)) {
        token = match[1].str();
      }
      if (port != 0 && (!web || !token.empty())) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  static inline int started = 0;
  std::string logPath;
};

// An open page: the printed link once, then its state every `intervalMs`
// with the cookie, as the page's script asks for it.
class Page {
 public:
  Page(const Serve& serve, int intervalMs)
      : client("127.0.0.1", serve.webPort),
        cookie("tarnwick_token=" + serve.token),
        interval(intervalMs) {
    client.set_keep_alive(true);
    const auto opened = client.Get("/?token=" + serve.token);
    if (!opened || opened->status != 303 ||
        opened->get_header_value("Set-Cookie").find(cookie) == std::string::npos) {
      failed.fetch_add(1);
    }
    poller = std::thread([this] { Run(); });
  }
  ~Page() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      closing = true;
    }
    wake.notify_all();
    poller.join();
  }
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  uint64_t Polls() const { return polls.load(); }
  uint64_t Failed() const { return failed.load(); }

 private:
  void Run() {
    auto next = Clock::now();
    std::unique_lock<std::mutex> lock(mutex);
    while (!closing) {
      lock.unlock();
      Poll();
      lock.lock();
      next += std::chrono::milliseconds(interval);
      wake.wait_until(lock, next, [this] { return closing; });
    }
  }

  void Poll() {
    const httplib::Headers headers = {{"Cookie", cookie}};
    const auto answer = client.Get("/api/state?after=" + std::to_string(lastSerial), headers);
    polls.fetch_add(1);
    if (!answer || answer->status != 200) {
      failed.fetch_add(1);
      return;
    }
    const nlohmann::json state = nlohmann::json::parse(answer->body, nullptr, false);
    if (state.is_discarded() || !state.is_object() || !state.contains("log") ||
        !state["log"].is_array()) {
      failed.fetch_add(1);
      return;
    }
    for (const nlohmann::json& line : state["log"]) {
      if (line.is_object() && line.contains("serial") && line["serial"].is_number_unsigned()) {
        lastSerial = std::max(lastSerial, line["serial"].get<uint64_t>());
      }
    }
  }

  httplib::Client client;
  const std::string cookie;
  const int interval;
  uint64_t lastSerial = 0;
  std::atomic<uint64_t> polls{0};
  std::atomic<uint64_t> failed{0};
  std::mutex mutex;
  std::condition_variable wake;
  bool closing = false;
  std::thread poller;
};

// 1. Wake-ups of an idle, serving tarnwick-serve.
struct Idle {
  uint64_t wakeUps = 0;
  double runSeconds = 0;
  uint64_t polls = 0;
  uint64_t failed = 0;
};

Idle MeasureIdle(const Serve& serve, const Page* page) {
  Idle idle;
  const uint64_t before = ProcessContextSwitches(serve.pid);
  const double runBefore = ProcessRunSeconds(serve.pid);
  const uint64_t pollsBefore = page != nullptr ? page->Polls() : 0;
  std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
  idle.wakeUps = ProcessContextSwitches(serve.pid) - before;
  idle.runSeconds = ProcessRunSeconds(serve.pid) - runBefore;
  if (page != nullptr) {
    idle.polls = page->Polls() - pollsBefore;
    idle.failed = page->Failed();
  }
  return idle;
}

void PrintIdle(const char* label, const Idle& idle, bool counted) {
  std::printf("  %-36s %4llu wake-ups, %7.3f ms of processor", label,
              static_cast<unsigned long long>(idle.wakeUps), idle.runSeconds * 1e3);
  if (counted) {
    std::printf(" (target < %d: %s)", kWakeUpTarget,
                idle.wakeUps < static_cast<uint64_t>(kWakeUpTarget) ? "met" : "NOT MET");
  }
  std::printf("\n");
}

bool IdleWakeUps(const std::string& folder) {
  std::printf("idle, serving, over %d s (past 2 s of start-up):\n", kIdleSeconds);
  Idle plain;
  {
    Serve serve(folder, false);
    if (!serve.Running()) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    plain = MeasureIdle(serve, nullptr);
  }
  Idle on;
  Idle open;
  Idle closed;
  {
    Serve serve(folder, true);
    if (!serve.Running()) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    on = MeasureIdle(serve, nullptr);
    {
      Page page(serve, 1000);
      std::this_thread::sleep_for(std::chrono::seconds(2));
      open = MeasureIdle(serve, &page);
    }
    // Past the kept-alive connection's idle time, which ends it.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    closed = MeasureIdle(serve, nullptr);
  }
  PrintIdle("without --web:", plain, false);
  PrintIdle("with --web, no page open:", on, true);
  PrintIdle("with a page polling once a second:", open, false);
  PrintIdle("with --web, after the page closed:", closed, true);
  const double polls = static_cast<double>(std::max<uint64_t>(open.polls, 1));
  std::printf("  a poll costs %.1f wake-ups and %.0f us of processor (%llu polls, %llu failed)\n",
              (static_cast<double>(open.wakeUps) - static_cast<double>(on.wakeUps)) / polls,
              (open.runSeconds - on.runSeconds) * 1e6 / polls,
              static_cast<unsigned long long>(open.polls),
              static_cast<unsigned long long>(open.failed));
  return open.failed == 0 && on.wakeUps < static_cast<uint64_t>(kWakeUpTarget) &&
         closed.wakeUps < static_cast<uint64_t>(kWakeUpTarget);
}

// 2. The console's rate of the rom window, in bytes a second; -1 when a read
// failed or brought other bytes than the rom's.
double ReadRate(const Serve& serve, const std::vector<uint8_t>& rom) {
  sim::ConsoleSim console;
  sim::ConsoleSimOptions options;
  options.serverPort = static_cast<uint16_t>(serve.port);
  if (!console.Open(options)) {
    std::fprintf(stderr, "console-sim: %s\n", console.Error().c_str());
    return -1;
  }
  double seconds = 0;
  std::vector<uint8_t> out;
  out.reserve(rom.size());
  for (int read = 0; read < kReadsPerRun; ++read) {
    out.clear();
    sim::ReadStats stats;
    if (!console.Read(kRomWindowStart, kRomBytes, kChunk, &out, &stats) || out != rom) {
      std::fprintf(stderr, "console-sim's read failed or differs from the rom: %s\n",
                   console.Error().c_str());
      return -1;
    }
    seconds += stats.seconds;
  }
  return static_cast<double>(kRomBytes) * kReadsPerRun / seconds;
}

// Each round starts a program without the page and one with it, so that no
// case keeps one process's luck (two programs started alike differ by a few
// per cent); the ratios are taken within the round, then their median.
bool RomWindowRate(const std::string& folder, const std::vector<uint8_t>& rom) {
  std::printf(
      "the console's read of the 32 MiB rom window, \"Delay\" 0, %d KiB requests, %d reads "
      "a run, %d rounds taking turns, medians:\n",
      kChunk / 1024, kReadsPerRun, kRateRounds);
  struct Case {
    const char* label;
    bool web;
    int pollMs;  // 0: no page
    std::vector<double> rates;
    std::vector<double> toPlain;   // against the program without --web, in the same round
    std::vector<double> toClosed;  // against the same program with no page open
    uint64_t polls = 0;
    uint64_t failed = 0;
  };
  std::vector<Case> cases = {{"without --web", false, 0, {}, {}, {}},
                             {"with --web, no page open", true, 0, {}, {}, {}},
                             {"a page polling once a second", true, 1000, {}, {}, {}},
                             {"a page polling 20 times a second", true, 50, {}, {}, {}}};
  for (int round = 0; round < kRateRounds; ++round) {
    Serve plain(folder, false);
    Serve web(folder, true);
    if (!plain.Running() || !web.Running()) {
      return false;
    }
    std::vector<double> rates(cases.size());
    // Each round starts with another case, so that none always follows the same one.
    for (size_t turn = 0; turn < cases.size(); ++turn) {
      const size_t index = (turn + static_cast<size_t>(round)) % cases.size();
      Case& one = cases[index];
      const Serve& serve = one.web ? web : plain;
      std::unique_ptr<Page> page;
      if (one.pollMs > 0) {
        page = std::make_unique<Page>(serve, one.pollMs);
      }
      rates[index] = ReadRate(serve, rom);
      if (rates[index] < 0) {
        return false;
      }
      if (page) {
        one.polls += page->Polls();
        one.failed += page->Failed();
      }
    }
    for (size_t index = 0; index < cases.size(); ++index) {
      cases[index].rates.push_back(rates[index]);
      cases[index].toPlain.push_back(rates[index] / rates[0]);
      cases[index].toClosed.push_back(rates[index] / rates[1]);
    }
  }
  bool met = true;
  for (const Case& one : cases) {
    std::printf("  %-34s %6.1f MB/s (runs", one.label, Median(one.rates) / 1e6);
    for (const double rate : one.rates) {
      std::printf(" %.0f", rate / 1e6);
    }
    std::printf("), / without --web %.3f", Median(one.toPlain));
    if (one.pollMs > 0) {
      const double ratio = Median(one.toClosed);
      const bool good = ratio >= kRateTarget && one.failed == 0;
      met = met && good;
      std::printf(", / no page open %.3f (target >= %.2f: %s); %llu polls, %llu failed", ratio,
                  kRateTarget, good ? "met" : "NOT MET", static_cast<unsigned long long>(one.polls),
                  static_cast<unsigned long long>(one.failed));
    }
    std::printf("\n");
  }
  return met;
}

// 3. SIGTERM to the end, with and without a page open; the stop lands at a
// different point of the polls from run to run.
bool StopWithPage(const std::string& folder) {
  std::printf("SIGTERM to the end, %d runs each:\n", kStopRuns);
  bool met = true;
  for (const int pollMs : {0, 1000, 50}) {
    std::vector<double> times;
    bool failed = false;
    for (int run = 0; run < kStopRuns; ++run) {
      Serve serve(folder, true);
      if (!serve.Running()) {
        return false;
      }
      std::unique_ptr<Page> page;
      if (pollMs > 0) {
        page = std::make_unique<Page>(serve, pollMs);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1500 + 170 * run));
      const long long ms = serve.Stop();
      failed = failed || ms < 0;
      times.push_back(static_cast<double>(ms));
    }
    const double longest = *std::max_element(times.begin(), times.end());
    const bool good = !failed && longest < static_cast<double>(kStopTargetMs);
    if (pollMs > 0) {
      met = met && good;
    }
    std::printf("  %-34s median %3.0f ms, max %3.0f ms (target < %lld: %s)\n",
                pollMs == 0      ? "with --web, no page open:"
                : pollMs == 1000 ? "a page polling once a second:"
                                 : "a page polling 20 times a second:",
                Median(times), longest, kStopTargetMs, good ? "met" : "NOT MET");
  }
  return met;
}

int RunBench() {
  char pattern[] = "/tmp/tarnwick-webbench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    return 1;
  }
  const std::string folder = pattern;
  std::filesystem::copy_file(TARNWICK_SERVE_PROGRAM, folder + "/tarnwick-serve");
  std::filesystem::create_directory(folder + "/roms");
  std::vector<uint8_t> rom(kRomBytes);
  for (size_t i = 0; i < rom.size(); ++i) {
    rom[i] = RomByte(i);
  }
  std::ofstream settings(folder + "/settings.ini", std::ios::binary);
  settings << "[ GC Address ]\n127.0.0.1\n\n[ PC Address ]\n127.0.0.1\n\n[ PC Port ]\n0\n\n"
              "[ Delay ]\n0\n\n";
  settings.close();
  if (!WritePatternFile(folder + "/n64emu.gcm", kImageBytes,
                        [](uint64_t at) { return static_cast<uint8_t>(at * 7); }) ||
      !WritePatternFile(folder + "/roms/game.z64", kRomBytes, RomByte) || !settings) {
    std::fprintf(stderr, "cannot write the files in %s\n", folder.c_str());
    return 1;
  }
  const bool idle = IdleWakeUps(folder);
  const bool rate = RomWindowRate(folder, rom);
  const bool stop = StopWithPage(folder);
  std::filesystem::remove_all(folder);
  std::printf("the page's cost within its targets: %s\n", idle && rate && stop ? "met" : "NOT MET");
  return 0;
}

}  // namespace
}  // namespace tarnwick::bench

int main() {
  return tarnwick::bench::RunBench();
}
