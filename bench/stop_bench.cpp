// How long Stop() takes while the worker fills a 100 MiB cache from a slow
// source (about 90 MB/s, as a drive reads): during the first fill, which the
// worker makes as it begins, and during a fill that a read request from a
// client on 127.0.0.1 causes. Beside it, the stop of an idle worker.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "console_sim.h"
#include "control/server_settings.h"
#include "server/disc_server.h"
#include "settings/settings_store.h"
#include "support/memory_source.h"
#include "support/recording_sink.h"

namespace tarnwick {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kMiB = 1 << 20;
constexpr int32_t kCacheMiB = 100;
constexpr double kBytesPerSecond = 90e6;
// Past the first window, so that a request there makes a fill of its own.
constexpr int32_t kLaterFillOffset = 256 * kMiB;
constexpr int kRuns = 7;
constexpr double kBoundMs = 100;

// Reads of the slow source take this long per MiB.
constexpr std::chrono::microseconds kTimePerMiB{static_cast<int64_t>(kMiB / kBytesPerSecond * 1e6)};
// The disc: 1 GiB, whose bytes do not matter.
constexpr int32_t kDiscSize = 1 << 30;

// How many lines of `log` tell of a time-out.
int TimeoutLines(test::RecordingSink& log) {
  const std::string text = log.Text();
  int count = 0;
  for (size_t at = text.find("Timeout"); at != std::string::npos;
       at = text.find("Timeout", at + 1)) {
    ++count;
  }
  return count;
}

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

struct Figures {
  double median = 0;
  double max = 0;
};

Figures Summarise(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times.back()};
}

bool WaitFor(test::MemorySource& source, size_t count) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (source.Reads().size() < count) {
    if (Clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

enum class When { Idle, FirstFill, LaterFill };

// One run: sets a server up, starts it, brings it to `when` and times Stop,
// which returns after its time-out even when the worker has not ended. The
// stop lands further into the fill from run to run. -1 when the run could not
// be made.
double TimeOneStop(When when, int run, test::RecordingSink& log, int* notEnded) {
  SettingsStore settings;
  AddDefaultSettings(settings);
  settings.Set("GC Address", "127.0.0.1");
  settings.Set("PC Address", "127.0.0.1");
  settings.SetInt("PC Port", 0);
  settings.SetInt("Cache", kCacheMiB);
  settings.SetInt("Echo", 0);
  test::MemorySource source({}, kDiscSize);
  source.Open("");
  source.SetTimePerMiB(when == When::FirstFill ? kTimePerMiB : std::chrono::microseconds{0});
  DiscServer server(log);
  if (!server.Setup(&source, tarnwick::ServerConfigFrom(settings)) || !server.Start()) {
    return -1;
  }
  sim::ConsoleSim console;
  sim::ConsoleSimOptions options;
  options.serverPort = server.BoundPort();
  if (!console.Open(options)) {
    return -1;
  }
  // Answered once the first fill is done.
  sim::Datagram reply;
  if (when != When::FirstFill &&
      (!console.SendReadRequest(0, 32) || !console.Receive(&reply, 10000))) {
    return -1;
  }
  if (when == When::LaterFill) {
    source.SetTimePerMiB(kTimePerMiB);
    const size_t before = source.Reads().size();
    console.SendReadRequest(kLaterFillOffset, 32);
    if (!WaitFor(source, before + 1)) {
      return -1;
    }
  }
  if (when == When::FirstFill && !WaitFor(source, 1)) {
    return -1;
  }
  if (when != When::Idle) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + 130 * run));
  }
  const auto begin = Clock::now();
  server.Stop();
  const double stopped = Milliseconds(Clock::now() - begin);
  if (server.IsRunning()) {
    ++*notEnded;
  }
  server.Teardown();
  return stopped;
}

int Run() {
  struct Series {
    When when;
    const char* what;
  };
  const Series series[] = {
      {When::Idle, "an idle worker (baseline)"},
      {When::FirstFill, "during the first fill"},
      {When::LaterFill, "during a fill for a read request"},
  };
  bool holds = true;
  std::printf("stop with \"Cache\" %d on a source of %.0f MB/s, %d runs each (bound %.0f ms):\n",
              kCacheMiB, kBytesPerSecond / 1e6, kRuns, kBoundMs);
  for (const Series& s : series) {
    test::RecordingSink log;
    std::vector<double> times;
    int notEnded = 0;
    for (int run = 0; run < kRuns; ++run) {
      const double time = TimeOneStop(s.when, run, log, &notEnded);
      if (time < 0) {
        std::fprintf(stderr, "stop bench: a run %s failed\n", s.what);
        return 1;
      }
      times.push_back(time);
    }
    const Figures figures = Summarise(times);
    const int timeouts = TimeoutLines(log);
    const bool within = figures.max <= kBoundMs && timeouts == 0 && notEnded == 0;
    holds = holds && within;
    std::printf(
        "  %s: median %.1f ms, max %.1f ms, %d time-out lines, %d workers still running: %s\n",
        s.what, figures.median, figures.max, timeouts, notEnded,
        within ? "within the bound" : "OVER THE BOUND");
  }
  std::printf("the 100 ms bound %s\n", holds ? "holds" : "does not hold");
  return 0;
}

}  // namespace
}  // namespace tarnwick

int main() {
  return tarnwick::Run();
}
