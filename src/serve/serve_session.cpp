// tarnwick-serve's run: the start, the live and statistics lines, the stop, the summary.
#include "serve/serve_session.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "control/rom_choice.h"
#include "control/rom_library.h"
#include "control/serving_session.h"
#include "control/transfer_report.h"
#include "log/message_log.h"
#include "log/printable_text.h"
#include "platform/event.h"
#include "platform/standard_stream.h"
#include "platform/termination_signals.h"
#include "platform/thread.h"
#include "serve/clock_time.h"
#include "serve/console_output.h"
#include "serve/console_pane.h"
#include "serve/log_tee.h"
#include "serve/serve_web_backend.h"
#include "serve/serve_web_page.h"
#include "settings/setting_table.h"
#include "settings/settings_store.h"
#include "web/web_server.h"

namespace tarnwick {
namespace {

using Clock = std::chrono::steady_clock;

// A live line is redrawn at most this often, and only when a figure changed.
constexpr auto kLiveInterval = std::chrono::seconds(1);
// While nothing happens, the live line is looked at this seldom: a request
// with "Echo" on wakes the loop through its mark anyway.
constexpr auto kIdleInterval = std::chrono::seconds(5);
// Plain statistics lines come this often unless --stats-every says otherwise.
constexpr auto kPlainInterval = std::chrono::seconds(10);
// At the end, what the streams have not taken is waited for this long, both
// streams together, no more: a reader that does not read must not hold the
// program, and a stop stays well under a tenth of a second.
constexpr int kFinishMilliseconds = 50;

double Seconds(Clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

bool SameFigures(const ServerStatistics& a, const ServerStatistics& b) {
  return a.payloadBytes == b.payloadBytes && a.readRequests == b.readRequests &&
         a.resendRequests == b.resendRequests &&
         a.lastRequestNanoseconds == b.lastRequestNanoseconds;
}

// The two standard streams and what the session prints on them.
struct Console {
  ConsoleOutput output{1};
  ConsoleOutput errors{2};

  void Print(const std::string& text) { output.Put(text, OutputKind::Text); }
  void Fail(const std::string& text) {
    errors.Put("tarnwick-serve: " + text + "\n", OutputKind::Failure);
  }
};

// The last lines of both streams, under one deadline.
void FinishConsole(Console& console) {
  ConsoleOutput::FinishAll({&console.output, &console.errors}, kFinishMilliseconds);
}

// Watches the stop signals while a start runs, on a thread of its own: the
// start (an archive being unpacked, say) does not look at them itself. A
// request asks the start to give up.
class StartWatch {
 public:
  StartWatch(TerminationSignals& terminationSignals, ServingControl& servingControl)
      : signals(terminationSignals), control(servingControl) {}
  ~StartWatch() { End(); }
  StartWatch(const StartWatch&) = delete;
  StartWatch& operator=(const StartWatch&) = delete;

  // False when the watch cannot run: the start then goes unwatched, as a
  // start that is quick anyway.
  bool Begin() {
    if (!done.Create()) {
      return false;
    }
    if (!thread.Start(Main, this)) {
      done.Close();
      return false;
    }
    return true;
  }

  // Ends the watch: the name of the request that came during it, else none.
  const char* End() {
    if (thread.Joinable()) {
      done.Signal();
      thread.Join();
    }
    return name;
  }

 private:
  static void Main(void* watch) { static_cast<StartWatch*>(watch)->Watch(); }

  void Watch() {
    for (;;) {
      const char* received = nullptr;
      const int woken = signals.Wait(done, -1, &received);
      if (woken == 1) {
        name = received;
        control.RequestStartStop();
        return;
      }
      if (woken < 0 || done.WaitFor(0) != 0) {
        return;
      }
    }
  }

  TerminationSignals& signals;
  ServingControl& control;
  Event done;
  Thread thread;
  const char* name = nullptr;  // written by the watch, read after its join
};

// One run of the server from a start to its stop, with its statistics.
class Session {
 public:
  Session(const ServeOptions& serveOptions, MessageLog& messageLog, Console& sessionConsole,
          ConsolePane& consolePane, StatusLine& statusLine, ServingSession& servingSession,
          TerminationSignals& terminationSignals)
      : options(serveOptions),
        log(messageLog),
        console(sessionConsole),
        pane(consolePane),
        status(statusLine),
        serving(servingSession),
        control(servingSession.Control()),
        signals(terminationSignals) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The loader goes after the serving line when `deploy`. A stop request
  // that came while the start ran is named in `stopName` (else none): the
  // start gave up, or, when it came too late for that, serving began.
  bool Start(bool deploy, const char** stopName) {
    StartWatch watch(signals, control);
    watch.Begin();
    const bool serves = serving.Start(deploy, [this] { Started(); });
    *stopName = watch.End();
    return serves;
  }

  void Stop() {
    status.Hide();
    serving.Stop();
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
    const std::string summary =
        FormatSummary(control.Server().Statistics(), Seconds(Clock::now() - started));
    pane.EndOpenLines();
    console.Print(summary + "\n");
  }

  // A plain statistics line, on a line of its own after any marks.
  void Report() {
    if (!options.quiet) {
      pane.EndOpenLines();
      status.Show(Progress(Clock::now()));
    }
  }

  // Whether the live line would show another figure than it shows (the
  // rate falling to nothing included).
  bool HasNews() const {
    return !SameFigures(control.Server().Statistics(), shown) || shownRate != 0;
  }

  void Redraw() {
    const Clock::time_point now = Clock::now();
    const ServerStatistics current = control.Server().Statistics();
    shownRate = TransferRate(current, reported, Seconds(now - lastReport));
    shown = current;
    const std::string line = Progress(now);
    if (!pane.LineOpen()) {
      status.Show(line);
    }
  }

 private:
  void Started() {
    started = Clock::now();
    lastReport = started;
    reported = ServerStatistics{};
    shown = ServerStatistics{};
    shownRate = 0;
  }

  std::string Progress(Clock::time_point now) {
    const ServerStatistics current = control.Server().Statistics();
    const std::string line = FormatProgress(current, reported, Seconds(now - lastReport),
                                            ClockTime(current.lastRequestNanoseconds));
    reported = current;
    lastReport = now;
    return line;
  }

  const ServeOptions& options;
  MessageLog& log;
  Console& console;
  ConsolePane& pane;
  StatusLine& status;
  ServingSession& serving;
  ServingControl& control;
  TerminationSignals& signals;
  Clock::time_point started;
  Clock::time_point lastReport;
  ServerStatistics reported;
  ServerStatistics shown;
  double shownRate = 0;
};

// Milliseconds from now until `when`, never negative.
int MillisecondsUntil(Clock::time_point when) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Whether the command line turned "Echo" on (--echo, --set Echo=1): the
// last word on it counts.
bool EchoAsked(const ServeOptions& options) {
  bool asked = false;
  for (const auto& [name, value] : options.settings) {
    if (name == SettingName(Setting::Echo)) {
      asked = std::strtol(value.c_str(), nullptr, 0) != 0;
    }
  }
  return asked;
}

// Reads the settings file into `settings`; false, with the reason printed,
// when the run cannot go on with it.
bool ReadSettingsFile(const ServeOptions& options, ServingSession& serving,
                      const SettingsStore& settings, Console& console) {
  const uint64_t before = settings.Version();
  const SettingsFileOutcome loaded = serving.LoadSettings();
  if (!loaded.attempted) {
    return true;
  }
  const std::string& path = serving.SettingsFile();
  const SettingsFileResult& result = loaded.file;
  if (loaded.done) {
    for (const std::string& warning : result.warnings) {
      console.Fail("warning: " + PrintableText(warning));
    }
    // Not a fault, but most likely the wrong file: say so instead of serving
    // the defaults without a word.
    if (settings.Version() == before && result.warnings.empty()) {
      console.Fail("warning: \"" + PrintableText(path) +
                   "\" holds no settings (a line such as \"[ PC Port ]\" followed by its value); "
                   "serving with the defaults");
    }
    return true;
  }
  const std::string& why = result.reason;
  switch (result.status) {
    case SettingsFileStatus::Missing:
      // The program's own file is made by the first save; a file named on the
      // command line is expected to be there unless --save is to make it.
      if (options.settingsFile.empty() || options.save) {
        return true;
      }
      console.Fail(PrintableText(why) + " (leave out --settings, or add --save to create it)");
      return false;
    default:
      console.Fail(PrintableText(why));
      return false;
  }
}

}  // namespace

int RunServeSession(const ServeOptions& options, const SessionFolders& folders) {
  TerminationSignals signals;
  if (!signals.Take()) {
    std::fprintf(stderr, "tarnwick-serve: cannot take the interrupt and terminate signals\n");
    return 1;
  }
  // A reader that goes ends the printing, not the serving.
  KeepRunningWhenReaderCloses();
  // From here on every byte to both streams goes through Console, which
  // never waits for a reader.
  std::fflush(stdout);
  std::fflush(stderr);
  // Wakes the main loop for the log's drains and a worker's end; it outlives
  // the server that signals it.
  Event wake;
  if (!wake.Create()) {
    std::fprintf(stderr, "tarnwick-serve: cannot create the main loop's wake-up event (error %d)\n",
                 wake.LastError());
    return 1;
  }
  Console console;

  SettingsStore settings;
  MessageLog log;
  ServingSession serving(settings, log, folders);
  // Set before any worker starts, and never changed while one may run.
  serving.Control().Server().NotifyWorkerEnd(&wake);
  serving.AddDefaults();
  if (!options.settingsFile.empty()) {
    serving.UseSettingsFile(options.settingsFile);
  }
  if (!ReadSettingsFile(options, serving, settings, console)) {
    FinishConsole(console);
    return 1;
  }
  ApplyServeOptions(options, settings);

  const bool live = options.statsEverySeconds == 0 && !options.quiet && console.errors.IsTerminal();
  const Clock::duration interval =
      options.statsEverySeconds > 0
          ? Clock::duration(std::chrono::seconds(options.statsEverySeconds))
          : Clock::duration(kPlainInterval);
  StatusLine status(console.errors, live);
  // The marks of "Echo" run on without line ends: on a terminal they show
  // progress, but in a pipe or the journal they only clutter the lines, so
  // there they are printed only when the command line asks for them.
  const bool marks = !live && (console.output.IsTerminal() || EchoAsked(options));
  ConsolePane pane(console.output, console.errors, status,
                   options.quiet ? PaneFilter::FailuresOnly
                                 : (marks ? PaneFilter::Everything : PaneFilter::NoMarks),
                   wake);
  // With the web page on, the page's copy of the log sits in front of the pane.
  const bool pageOn = !settings.Text(Setting::WebPage).empty();
  LogTee tee(pane);
  log.AttachView(pageOn ? static_cast<LogPane*>(&tee) : &pane);
  serving.Control().SetRomChoiceAdvice(pageOn ? "Choose a rom on the web page or with --rom"
                                              : "Choose a rom with --rom");
  if (!serving.SystemSettingsFile().empty()) {
    log.Printf("System-wide settings file: %s\n",
               PrintableText(serving.SystemSettingsFile()).c_str());
  }
  if (!serving.SettingsFile().empty()) {
    log.Printf("Settings file: %s\n", PrintableText(serving.SettingsFile()).c_str());
  }

  int exitStatus = 0;
  {
    Session session(options, log, console, pane, status, serving, signals);
    // Whether the server serves, as the loop sees it; when a stop request
    // came during a start, the program ends.
    bool serves = false;
    bool stopAsked = false;
    // Plain lines come at fixed times; the live line when it has something
    // new to say, at most once a second.
    Clock::time_point nextReport;
    Clock::time_point lastDraw;
    const auto began = [&] {
      nextReport = Clock::now() + (live ? kLiveInterval : interval);
      lastDraw = Clock::now() - kLiveInterval;
    };
    // A start as at launch: a stop request during it ends the run as a stop
    // while serving does.
    const auto start = [&](bool deploy) {
      const char* stopName = nullptr;
      const bool started = session.Start(deploy, &stopName);
      if (started && stopName != nullptr) {
        session.Stop();
      }
      stopAsked = stopAsked || stopName != nullptr;
      serves = started && stopName == nullptr;
      if (serves) {
        began();
      }
      return serves;
    };

    RomLibrary library;
    std::unique_ptr<ServeWebBackend> backend;
    std::unique_ptr<web::WebServer> page;
    if (pageOn) {
      library.SetFolder(settings.Text(Setting::RomFolder));
      backend = std::make_unique<ServeWebBackend>(
          serving, settings, log, tee, library, wake,
          ServeWebActions{[&] { return start(options.deployLoader); },
                          [&] {
                            session.Stop();
                            serves = false;
                            return true;
                          }});
      page = std::make_unique<web::WebServer>(*backend);
      std::vector<std::string> links;
      std::string error;
      // The token is kept beside the settings file in use.
      const std::string tokenFolder =
          serving.SettingsFile().empty() ? folders.settings : FolderOfFile(serving.SettingsFile());
      if (!StartWebPage(settings, tokenFolder, options.newWebToken, *page, &links, &error)) {
        console.Fail(error);
        backend->Close();
        log.DetachView();
        FinishConsole(console);
        return 1;
      }
      log.DrainPending();
      for (const std::string& link : links) {
        console.Print(link);
      }
    }

    const bool started = start(options.deployLoader);
    // Without the page a start that fails ends the run; with it, the page
    // may choose another rom and start again.
    if (!started && !stopAsked && !pageOn) {
      log.DetachView();
      FinishConsole(console);
      return 1;
    }
    while (!stopAsked) {
      const std::array<int, 2> room = {console.output.RoomDescriptor(),
                                       console.errors.RoomDescriptor()};
      // While nothing is served, only a request, the page or a repeat count
      // wakes the loop.
      std::optional<Clock::time_point> until;
      if (serves) {
        until = nextReport;
      }
      // A repeat count that the log holds is printed when it is due.
      if (const std::optional<Clock::time_point> due = log.RepeatCountDue()) {
        until = std::min(until.value_or(*due + std::chrono::milliseconds(1)),
                         *due + std::chrono::milliseconds(1));
      }
      const char* signalName = nullptr;
      const int woken =
          signals.Wait(wake, until ? MillisecondsUntil(*until) : -1, &signalName, room);
      wake.Reset();
      log.DrainPending();
      console.output.Pump();
      console.errors.Pump();
      if (woken != 0) {
        if (serves) {
          session.Stop();
        }
        break;
      }
      if (serves && session.Ended()) {
        // What the worker printed before it ended ("Connection closed by
        // client") may have come after the drain above: it goes first.
        log.DrainPending();
        session.Summarise();
        serves = false;
        if (options.once) {
          break;
        }
        // The next session serves the same settings, so the same disc.
        if (!start(false) && !stopAsked && !pageOn) {
          exitStatus = 1;
          break;
        }
      }
      if (backend != nullptr) {
        backend->RunJobs();
      }
      if (!serves) {
        continue;
      }
      const Clock::time_point now = Clock::now();
      if (!live) {
        if (now >= nextReport) {
          session.Report();
          nextReport += interval;
          if (nextReport < now) {
            nextReport = now + interval;
          }
        }
        continue;
      }
      const Clock::time_point earliest = lastDraw + kLiveInterval;
      if (!session.HasNews()) {
        if (now >= nextReport) {
          nextReport = now + kIdleInterval;
        }
      } else if (now >= earliest) {
        session.Redraw();
        lastDraw = now;
        nextReport = now + kLiveInterval;
      } else {
        nextReport = earliest;
      }
    }
    // The page's calls are let go before its threads are joined.
    if (backend != nullptr) {
      backend->Close();
      page->Stop();
    }
  }
  const SettingsFileOutcome saved = serving.Close(options.save);
  if (!saved.keptIn.empty()) {
    log.Printf("\"%s\" is read-only, so the settings are kept in \"%s\" from now on\n",
               PrintableText(saved.notWritten).c_str(), PrintableText(saved.keptIn).c_str());
  }
  if (saved.attempted && !saved.done) {
    // Here a run can also name another file.
    console.Fail(PrintableText(saved.file.reason) +
                 (saved.file.status == SettingsFileStatus::NotSettings
                      ? "; or name another settings file with --settings"
                      : ""));
    exitStatus = 1;
  }
  log.DrainPending();
  log.DetachView();
  FinishConsole(console);
  return exitStatus;
}

}  // namespace tarnwick
