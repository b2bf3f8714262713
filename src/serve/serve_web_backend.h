// ServeWebBackend: tarnwick-serve's answers to the web page, worked out on the main loop's thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "control/rom_library.h"
#include "control/serving_session.h"
#include "serve/log_tee.h"
#include "server/server_statistics.h"
#include "web/web_backend.h"

namespace tarnwick {

class Event;
class MessageLog;
class SettingsStore;

// What the main loop does for the page's Start and Stop: the same start as at
// launch (its lines printed), and the stop with its summary. True when
// serving, and when stopped.
struct ServeWebActions {
  std::function<bool()> start;
  std::function<bool()> stop;
};

// The page's calls come on its own threads. Each one (but the library's,
// which is thread safe by itself) is posted as a job to the main loop,
// which is woken through `wake` and runs the jobs between its waits
// (RunJobs); the call waits for its job up to `patience`, then gives up as
// busy. So the serving session, the settings and the log are touched on the
// main loop's thread alone.
class ServeWebBackend final : public web::WebBackend {
 public:
  ServeWebBackend(ServingSession& serving, SettingsStore& settings, MessageLog& log, LogTee& tee,
                  RomLibrary& library, Event& wake, ServeWebActions actions,
                  std::chrono::milliseconds patience = std::chrono::seconds(10));
  ~ServeWebBackend() override;
  ServeWebBackend(const ServeWebBackend&) = delete;
  ServeWebBackend& operator=(const ServeWebBackend&) = delete;

  // On the main loop's thread: the jobs waiting, in the order posted.
  void RunJobs();
  // From now on every call answers at once that the program is stopping, and
  // the calls waiting are let go: the page's threads can then be joined
  // without waiting for a job.
  void Close();

  web::WebState State(uint64_t logAfter) override;
  RomListing Library(bool rescan) override;
  web::ActionResult Choose(const std::string& id) override;
  web::ActionResult Start() override;
  web::ActionResult Stop() override;
  std::vector<web::SettingField> Settings() override;
  web::ActionResult ChangeSettings(
      const std::vector<std::pair<std::string, std::string>>& values) override;
  web::ActionResult AnswerConsole(const std::string& address) override;

 private:
  struct Job {
    std::function<void()> work;
    bool started = false;
    bool done = false;
    bool abandoned = false;
  };
  enum class Posted { Done, Busy, Closed };

  // Runs `work` as a job on the main loop and waits for it.
  Posted Post(std::function<void()> work);
  // The same for a job with an answer; `answer` is set only when done.
  template <typename T>
  Posted Ask(std::function<T()> work, T* answer);
  // An action as a job: its own result, with the log lines it printed put
  // before its own messages.
  web::ActionResult Act(std::function<web::ActionResult()> work);

  // The parts of the jobs, on the main loop's thread.
  web::WebState StateNow(uint64_t logAfter);
  web::ActionResult ChooseNow(const std::string& id);
  web::ActionResult StartNow();
  web::ActionResult StopNow();
  std::vector<web::SettingField> SettingsNow();
  web::ActionResult ChangeSettingsNow(
      const std::vector<std::pair<std::string, std::string>>& values);
  web::ActionResult AnswerConsoleNow(const std::string& address);
  // Saves the settings as every save of the session does, with a line that
  // tells how it went; true when saved.
  bool SaveNow();
  // The rom's title from the library, else from its file's header.
  std::string TitleOf(const std::string& path, const RomEntry* entry);

  ServingSession& serving;
  SettingsStore& settings;
  MessageLog& log;
  LogTee& tee;
  RomLibrary& library;
  Event& wake;
  const ServeWebActions actions;
  const std::chrono::milliseconds patience;

  std::mutex jobsLock;
  std::condition_variable jobDone;
  std::deque<std::shared_ptr<Job>> jobs;
  bool closed = false;

  // The last sender whose reads were ignored, in network order; 0: none.
  // Told on the worker's thread.
  std::shared_ptr<std::atomic<uint32_t>> ignoredSender;
  // The figures of the last rate taken, and when; and that rate in bytes/s.
  ServerStatistics rateFigures;
  std::chrono::steady_clock::time_point rateTakenAt;
  double rate = 0;
  // The titles read from rom files outside the library, by path.
  std::map<std::string, std::string> fileTitles;
};

}  // namespace tarnwick
