#include "serve/serve_session.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "control/loader_deployment.h"
#include "control/serving_control.h"
#include "log/message_log.h"
#include "platform/termination_signals.h"
#include "serve/console_pane.h"
#include "control/transfer_report.h"
#include "settings/settings_path.h"
#include "settings/settings_store.h"

namespace tarnwick {
namespace {

using Clock = std::chrono::steady_clock;

// A live line is redrawn this often: quick enough to follow, calm to read.
constexpr auto kLiveInterval = std::chrono::milliseconds(250);
// Plain statistics lines come this often unless --stats-every says otherwise.
constexpr auto kPlainInterval = std::chrono::seconds(10);

int64_t Nanoseconds(Clock::time_point when) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
}

double Seconds(Clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

std::string SettingsPath(const ServeOptions& options) {
  if (!options.settingsFile.empty()) {
    return options.settingsFile;
  }
  char path[kSettingsPathSize];
  return SettingsLoadPath(path, sizeof path) ? path : "";
}

// One run of the server from a start to its stop, with its statistics.
class Session {
 public:
  Session(const ServeOptions& serveOptions, SettingsStore& settingsStore, MessageLog& messageLog,
          ConsolePane& consolePane, StatusLine& statusLine)
      : options(serveOptions),
        settings(settingsStore),
        log(messageLog),
        pane(consolePane),
        status(statusLine),
        control(settingsStore, messageLog) {}

  bool Start() {
    if (!control.PressStart()) {
      return false;
    }
    started = Clock::now();
    lastReport = started;
    reported = ServerStatistics{};
    if (!options.quiet) {
      char pcAddress[32] = "";
      char gcAddress[32] = "";
      settings.GetString("PC Address", pcAddress, sizeof pcAddress);
      settings.GetString("GC Address", gcAddress, sizeof gcAddress);
      std::printf("Serving on %s:%u, answering the console at %s\n", pcAddress,
                  static_cast<unsigned>(control.Server().BoundPort()), gcAddress);
      std::fflush(stdout);
    }
    return true;
  }

  void Stop() {
    status.Hide();
    control.PressStop();
    log.DrainPending();
    Summarise();
  }

  // The worker ended by itself: the console closed the connection, or the
  // socket failed.
  bool Ended() const { return !control.IsRunning(); }

  void Summarise() {
    status.Hide();
    if (options.quiet) {
      return;
    }
    if (pane.LineOpen()) {
      std::fputc('\n', stdout);
    }
    std::printf(
        "%s\n",
        FormatSummary(control.Server().Statistics(), Seconds(Clock::now() - started)).c_str());
    std::fflush(stdout);
  }

  void Report(bool live) {
    const Clock::time_point now = Clock::now();
    const ServerStatistics current = control.Server().Statistics();
    const std::string line =
        FormatProgress(current, reported, Seconds(now - lastReport), Nanoseconds(now));
    reported = current;
    lastReport = now;
    if (options.quiet || (live && pane.LineOpen())) {
      return;
    }
    status.Show(line);
  }

 private:
  const ServeOptions& options;
  SettingsStore& settings;
  MessageLog& log;
  ConsolePane& pane;
  StatusLine& status;
  ServingControl control;
  Clock::time_point started;
  Clock::time_point lastReport;
  ServerStatistics reported;
};

}  // namespace

int RunServeSession(const ServeOptions& options) {
  TerminationSignals signals;
  if (!signals.Take()) {
    std::fprintf(stderr, "tarnwick-serve: cannot take the interrupt and terminate signals\n");
    return 1;
  }
  SettingsStore settings;
  AddDefaultSettings(settings);
  const std::string settingsPath = SettingsPath(options);
  if (!settingsPath.empty()) {
    settings.Load(settingsPath.c_str());
  }
  ApplyServeOptions(options, settings);

  const bool live = options.statsEverySeconds == 0 && !options.quiet && IsTerminal(2);
  const Clock::duration interval =
      live ? Clock::duration(kLiveInterval)
           : (options.statsEverySeconds > 0
                  ? Clock::duration(std::chrono::seconds(options.statsEverySeconds))
                  : Clock::duration(kPlainInterval));
  StatusLine status(live);
  ConsolePane pane(stdout, status,
                   options.quiet ? PaneFilter::FailuresOnly
                                 : (live ? PaneFilter::NoMarks : PaneFilter::Everything));
  MessageLog log;
  log.AttachView(&pane);

  int exitStatus = 0;
  {
    Session session(options, settings, log, pane, status);
    if (!session.Start()) {
      log.DetachView();
      return 1;
    }
    if (options.deployLoader) {
      DeployLoader(log);
    }
    Clock::time_point nextReport = Clock::now() + interval;
    for (;;) {
      const auto untilReport =
          std::chrono::duration_cast<std::chrono::milliseconds>(nextReport - Clock::now());
      const char* signalName = nullptr;
      const int woken = signals.Wait(
          pane.drainWanted, untilReport.count() < 0 ? 0 : static_cast<int>(untilReport.count()),
          &signalName);
      pane.drainWanted.Reset();
      log.DrainPending();
      if (woken != 0) {
        session.Stop();
        break;
      }
      if (session.Ended()) {
        session.Summarise();
        if (options.once) {
          break;
        }
        // The next session serves the same settings, so the same disc.
        if (!session.Start()) {
          exitStatus = 1;
          break;
        }
        nextReport = Clock::now() + interval;
        continue;
      }
      if (Clock::now() >= nextReport) {
        session.Report(live);
        nextReport += interval;
      }
    }
  }
  if (options.save && !settingsPath.empty()) {
    settings.Save(settingsPath.c_str());
  }
  log.DrainPending();
  log.DetachView();
  return exitStatus;
}

}  // namespace tarnwick
