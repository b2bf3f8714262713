// tarnwick-serve's side of the web page: its calls as jobs of the main loop, and what they do.
#include "serve/serve_web_backend.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "control/transfer_report.h"
#include "log/message_log.h"
#include "log/printable_text.h"
#include "platform/event.h"
#include "platform/file_system.h"
#include "serve/clock_time.h"
#include "settings/address_text.h"
#include "settings/setting_check.h"
#include "settings/setting_table.h"
#include "settings/settings_path.h"
#include "settings/settings_store.h"
#include "sources/rom_format.h"

namespace tarnwick {
namespace {

// Batches of the log drained before a state is taken: four batches of 256
// texts hold more than the page's 200 lines.
constexpr int kStateDrainBatches = 4;

// Act's answer when a job was not done in time. The job may have been withdrawn or may still be
// running, so a second try can find the first one's change already made.
constexpr char kBusy[] = "The program is busy; try again";
// Act's answer once Close has been called, both for new calls and for those it lets go.
constexpr char kStopping[] = "The program is stopping; try again once it runs";
// How the page's changes and choices are named in the log.
constexpr char kFromPage[] = "on the web page";

// The settings the page edits beside "Pacing": the window's fields, and the
// rom's conversion.
constexpr Setting kPageSettings[] = {
    Setting::GcAddress, Setting::PcAddress, Setting::GcPort, Setting::PcPort,     Setting::Delay,
    Setting::Frequency, Setting::Cache,     Setting::Echo,   Setting::ConvertRom,
};
// Not a stored setting: one choice on the page that stands for the two flags EvenPacing and
// AutoPace. SettingsNow folds them into it and ChangeSettingsNow splits it again.
constexpr char kPacing[] = "Pacing";
// SettingsNow and ChangeSettingsNow spell these words out again and compare them exactly, so a
// renamed choice has to change there too.
constexpr const char* kPacingChoices[] = {"Bursts", "Even", "Auto"};

// A rate is taken over at least this long, as the live line's.
constexpr auto kRateInterval = std::chrono::seconds(1);

// AnswerConsoleNow compares this text with the address the page sends back, so State and that
// check must both use this form.
std::string Dotted(uint32_t networkOrder) {
  char text[kAddressTextSize];
  FormatAddress(FromNetworkOrder(networkOrder), text, sizeof text);
  return text;
}

// Takes either kind of slash, so "D:\Roms\Game.z64" gives "Game.z64"; a path that ends in a slash
// gives an empty name.
std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Names must match exactly. Looking only in kPageSettings keeps the page from changing any other
// setting by its name; `setting` is left as it was when nothing matches.
bool FindPageSetting(const std::string& name, Setting* setting) {
  for (const Setting candidate : kPageSettings) {
    if (name == SettingName(candidate)) {
      *setting = candidate;
      return true;
    }
  }
  return false;
}

// The header's title of a plain rom file; empty for anything else.
std::string TitleFromFile(const std::string& path) {
  // Required by OpenForReading but not passed on: a title that cannot be read is simply left
  // empty.
  std::string error;
  std::FILE* stream = OpenForReading(path.c_str(), &error);
  if (stream == nullptr) {
    return "";
  }
  uint8_t header[kRomHeaderSize] = {};
  const size_t got = std::fread(header, 1, sizeof header, stream);
  std::fclose(stream);
  if (got != sizeof header || DetectRomFileKind(header, got) != RomFileKind::Rom) {
    return "";
  }
  // RomTitle is given the header in big-endian order, so a file in another byte order is
  // rearranged first.
  uint8_t big[kRomHeaderSize];
  BigEndianHeader(header, got, DetectRomByteOrder(header, got), big);
  return RomTitle(big);
}

web::ActionResult Refused(std::string message) {
  return web::ActionResult{false, {std::move(message)}, {}};
}

}  // namespace

// The callback holds its own reference to the shared number instead of `this`, so a call from the
// worker's thread stays valid even after this object is gone.
ServeWebBackend::ServeWebBackend(ServingSession& servingSession, SettingsStore& settingsStore,
                                 MessageLog& messageLog, LogTee& logTee, RomLibrary& romLibrary,
                                 Event& wakeEvent, ServeWebActions webActions,
                                 std::chrono::milliseconds waitLimit)
    : serving(servingSession),
      settings(settingsStore),
      log(messageLog),
      tee(logTee),
      library(romLibrary),
      wake(wakeEvent),
      actions(std::move(webActions)),
      patience(waitLimit),
      ignoredSender(std::make_shared<std::atomic<uint32_t>>(0)) {
  // Told on the worker's thread: kept for the next state, never waited on.
  serving.Control().OnIgnoredSender(
      [sender = ignoredSender](uint32_t from) { sender->store(from); });
}

// Close lets waiting calls go but does not wait until they have returned. The page's threads must
// have left this object before it is destroyed, since they still use its lock on their way out.
ServeWebBackend::~ServeWebBackend() {
  Close();
}

// Runs until the queue is empty, so a job posted while another runs is taken in the same round.
void ServeWebBackend::RunJobs() {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::lock_guard<std::mutex> hold(jobsLock);
      if (jobs.empty()) {
        return;
      }
      job = jobs.front();
      jobs.pop_front();
      // Set under the same lock as the removal from the queue, so a call that gives up sees its
      // job either still queued or already started, never in between.
      job->started = true;
    }
    // Run without the lock, so that other calls can post, and waiting ones can give up, during a
    // long job.
    job->work();
    {
      std::lock_guard<std::mutex> hold(jobsLock);
      // Changed under the lock: otherwise a waiting call could test the flag just before the
      // change, miss the notification and sleep on.
      job->done = true;
    }
    // All waiting calls share one condition variable; waking just one might wake the wrong one.
    jobDone.notify_all();
  }
}

// Queued jobs are dropped without being run. A job already running is held by RunJobs and
// finishes, though its call may have been told that the program is stopping.
void ServeWebBackend::Close() {
  {
    std::lock_guard<std::mutex> hold(jobsLock);
    closed = true;
    jobs.clear();
  }
  jobDone.notify_all();
}

// Must not be called on the main loop's thread: it would wait there for a job that only this same
// thread can run, until `patience` has passed.
ServeWebBackend::Posted ServeWebBackend::Post(std::function<void()> work) {
  auto job = std::make_shared<Job>();
  job->work = std::move(work);
  std::unique_lock<std::mutex> hold(jobsLock);
  if (closed) {
    return Posted::Closed;
  }
  jobs.push_back(job);
  // Signalled after the job is queued, so the woken loop finds it. The wait below releases the
  // lock, which RunJobs needs to take the job.
  wake.Signal();
  const bool ended = jobDone.wait_for(hold, patience, [this, &job] { return job->done || closed; });
  // Tested before `closed`, so a job that finished just as Close came still counts as done.
  if (job->done) {
    return Posted::Done;
  }
  // Only a job that has not started can be withdrawn. With a patience of 10 s, a job that starts
  // after 9 s and takes 3 s is reported as busy at 10 s but still completes at 12 s.
  if (!ended && !job->started) {
    // Given up before it ran: it never runs, so nothing happens late.
    jobs.erase(std::remove(jobs.begin(), jobs.end(), job), jobs.end());
  }
  return ended ? Posted::Closed : Posted::Busy;
}

template <typename T>
ServeWebBackend::Posted ServeWebBackend::Ask(std::function<T()> work, T* answer) {
  // The answer's room outlives a call that gave up while its job runs.
  auto slot = std::make_shared<T>();
  // The job holds the slot by value, never the caller's `answer`, which may be gone by then. The
  // lock taken around `done` makes the written answer visible to the waiting thread.
  const Posted posted = Post([slot, work = std::move(work)] { *slot = work(); });
  if (posted == Posted::Done) {
    *answer = std::move(*slot);
  }
  return posted;
}

// Used for the calls that change something. Failure to run the job becomes a refusal with a
// message, so the page gets an answer in each case.
web::ActionResult ServeWebBackend::Act(std::function<web::ActionResult()> work) {
  web::ActionResult result;
  const Posted posted = Ask<web::ActionResult>(
      [this, work = std::move(work)] {
        // Marks the place in the tee's lines before the work, so that LinesAfter gives back those
        // that come later.
        const uint64_t before = tee.LastSerial();
        web::ActionResult done = work();
        // Lines wait in the log until they are drained; without this the tee would not have the
        // ones this job just printed.
        log.DrainPending();
        std::vector<std::string> messages;
        for (const web::LogLine& line : tee.LinesAfter(before)) {
          messages.push_back(line.text);
        }
        for (std::string& message : done.messages) {
          // A message the log printed is there once.
          if (std::find(messages.begin(), messages.end(), message) == messages.end()) {
            messages.push_back(std::move(message));
          }
        }
        done.messages = std::move(messages);
        return done;
      },
      &result);
  switch (posted) {
    case Posted::Done:
      return result;
    case Posted::Busy:
      return Refused(kBusy);
    case Posted::Closed:
      break;
  }
  return Refused(kStopping);
}

// When the job is not done, the page gets an empty, default state rather than an error.
web::WebState ServeWebBackend::State(uint64_t logAfter) {
  web::WebState state;
  Ask<web::WebState>([this, logAfter] { return StateNow(logAfter); }, &state);
  return state;
}

// Runs on the page's own thread and posts nothing, so `patience` does not limit it and Close does
// not end it.
RomListing ServeWebBackend::Library(bool rescan) {
  // The library keeps its own lock: a scan does not hold up the main loop.
  library.Refresh(rescan);
  return library.Listing();
}

web::ActionResult ServeWebBackend::Choose(const std::string& id) {
  // The id is copied into the job, which can outlast this call when it gives up on a started job;
  // the other actions copy their arguments for the same reason.
  return Act([this, id] { return ChooseNow(id); });
}

web::ActionResult ServeWebBackend::Start() {
  return Act([this] { return StartNow(); });
}

web::ActionResult ServeWebBackend::Stop() {
  return Act([this] { return StopNow(); });
}

std::vector<web::SettingField> ServeWebBackend::Settings() {
  std::vector<web::SettingField> fields;
  // The result is not looked at: when the program is busy or stopping, the list stays empty.
  Ask<std::vector<web::SettingField>>([this] { return SettingsNow(); }, &fields);
  return fields;
}

web::ActionResult ServeWebBackend::ChangeSettings(
    const std::vector<std::pair<std::string, std::string>>& values) {
  return Act([this, values] { return ChangeSettingsNow(values); });
}

web::ActionResult ServeWebBackend::AnswerConsole(const std::string& address) {
  return Act([this, address] { return AnswerConsoleNow(address); });
}

// Besides reading, this moves the rate's starting point, which is shared by all callers: two open
// pages see the same rate, not one each.
web::WebState ServeWebBackend::StateNow(uint64_t logAfter) {
  // The log drains a batch per wake; the page is shown what was printed up to
  // now, even after a flood, as far as its last lines go.
  for (int batch = 0; batch < kStateDrainBatches; ++batch) {
    log.DrainPending();
  }
  web::WebState state;
  ServingControl& control = serving.Control();
  state.serving = control.IsRunning();
  const std::string path = settings.Text(Setting::N64RomName);
  if (!path.empty()) {
    RomEntry found;
    const RomEntry* entry = library.FindPath(path, &found) ? &found : nullptr;
    state.romId = entry != nullptr ? entry->id : "";
    state.romTitle = TitleOf(path, entry);
    state.romFile = FileNameOf(path);
  }
  const ServerStatistics figures = control.Server().Statistics();
  state.bytesServed = figures.payloadBytes;
  state.resends = figures.resendRequests;
  // The rate is kept between calls: one that comes 0.4 s after the last sample shows the old rate,
  // and the first after a full second takes a new one. Served bytes below the last sample's mean
  // that the counter started again, where a difference would be meaningless.
  const auto now = std::chrono::steady_clock::now();
  if (!state.serving || figures.payloadBytes < rateFigures.payloadBytes ||
      rateTakenAt == std::chrono::steady_clock::time_point{}) {
    // A new run, or none: the rate starts again from here.
    rateFigures = figures;
    rateTakenAt = now;
    rate = 0;
  } else if (now - rateTakenAt >= kRateInterval) {
    // The factor turns millions of bytes a second into bytes a second: 1.5 becomes 1,500,000.
    rate = TransferRate(figures, rateFigures,
                        std::chrono::duration<double>(now - rateTakenAt).count()) *
           1e6;
    rateFigures = figures;
    rateTakenAt = now;
  }
  state.rate = rate;
  // AutoPace is tested first and so wins when both flags are on, as in SettingsNow.
  if (settings.Int(Setting::AutoPace) != 0) {
    state.pace = "auto";
    // A block is 1 KiB, so the blocks a second are the KiB/s.
    if (state.serving && figures.autoPacing && figures.paceGapNanoseconds > 0) {
      // A gap of 250,000 ns gives 4,000 blocks a second, shown as "auto, 4000 KiB/s". The test for
      // a gap above 0 prevents a division by zero.
      state.pace += ", " + std::to_string(1'000'000'000 / figures.paceGapNanoseconds) + " KiB/s";
    }
  } else {
    state.pace = settings.Int(Setting::EvenPacing) != 0 ? "even" : "bursts";
  }
  state.lastRequest = ClockTime(figures.lastRequestNanoseconds);
  // 0 means that no console is known yet; the address from the settings is shown then, as it is
  // while not serving.
  const uint32_t answered = control.Server().ConsoleAddress();
  state.answering =
      state.serving && answered != 0 ? Dotted(answered) : settings.Text(Setting::GcAddress);
  const uint32_t ignored = ignoredSender->load();
  // A sender that is being answered by now is no longer offered, even if its number is still
  // stored.
  if (ignored != 0 && ignored != answered) {
    state.ignoredSender = Dotted(ignored);
  }
  state.log = tee.LinesAfter(logAfter);
  return state;
}

// A title from the library comes first. Empty titles read from files are remembered too, so an
// unreadable file is not opened again on each call, and a file changed later keeps its first
// title.
std::string ServeWebBackend::TitleOf(const std::string& path, const RomEntry* entry) {
  if (entry != nullptr && !entry->title.empty()) {
    return entry->title;
  }
  const auto known = fileTitles.find(path);
  if (known != fileTitles.end()) {
    return known->second;
  }
  // Read once per path: the page asks every second.
  const std::string title = TitleFromFile(path);
  fileTitles[path] = title;
  return title;
}

// The page sends an id, not a path, so only roms that the library lists can be chosen.
web::ActionResult ServeWebBackend::ChooseNow(const std::string& id) {
  RomEntry entry;
  if (!library.Find(id, &entry)) {
    return Refused("Rom not chosen: the library has no rom \"" + PrintableText(id) +
                   "\"; rescan the library and choose again");
  }
  const std::string shown = PrintableText(entry.fileName);
  if (!entry.refused.empty()) {
    return Refused("Rom not chosen: " + shown + " cannot be served: " + entry.refused);
  }
  if (serving.IsRunning()) {
    log.Fail(
        "Rom not chosen: %s (%s) cannot be served until the server is stopped; stop it and "
        "choose the rom again\n",
        shown.c_str(), kFromPage);
    // Carries no message of its own, since Act adds the line just logged.
    return web::ActionResult{};
  }
  settings.Set(Setting::N64RomName, entry.path.c_str());
  // Set together with the rom's name: the name alone would leave another kind of source, such as a
  // drive, selected.
  settings.Set(Setting::ImageType, ImageTypeText(ImageType::RomDisc));
  log.Printf("Rom chosen: %s (%s)\n", PrintableText(entry.path).c_str(), kFromPage);
  web::ActionResult result;
  // A failed save makes the action fail, but the choice stays in the settings in memory.
  result.ok = SaveNow();
  return result;
}

web::ActionResult ServeWebBackend::StartNow() {
  if (serving.IsRunning()) {
    return Refused("The server is serving already");
  }
  // Runs within the job, so the page's call waits for the whole start and can be told "busy" while
  // it still goes on.
  return web::ActionResult{actions.start(), {}, {}};
}

web::ActionResult ServeWebBackend::StopNow() {
  if (!serving.IsRunning()) {
    return Refused("The server is not serving");
  }
  return web::ActionResult{actions.stop(), {}, {}};
}

std::vector<web::SettingField> ServeWebBackend::SettingsNow() {
  std::vector<web::SettingField> fields;
  for (const Setting setting : kPageSettings) {
    web::SettingField field;
    field.name = SettingName(setting);
    switch (SettingKindOf(setting)) {
      case SettingKind::Address:
        field.kind = "address";
        field.value = settings.Text(setting);
        break;
      case SettingKind::Flag:
        field.kind = "flag";
        field.value = settings.Int(setting) != 0 ? "1" : "0";
        break;
      // Any kind that is neither address nor flag is shown as a number, so a text setting added to
      // kPageSettings would need a case of its own. Without a known range both limits are 0.
      default: {
        field.kind = "range";
        field.value = std::to_string(settings.Int(setting));
        const SettingRange* range = SettingRangeOf(setting);
        field.lowest = range != nullptr ? range->lowest : 0;
        field.highest = range != nullptr ? range->highest : 0;
        break;
      }
    }
    fields.push_back(std::move(field));
  }
  web::SettingField pacing;
  pacing.name = kPacing;
  pacing.kind = "choice";
  pacing.choices.assign(std::begin(kPacingChoices), std::end(kPacingChoices));
  pacing.value = settings.Int(Setting::AutoPace) != 0     ? "Auto"
                 : settings.Int(Setting::EvenPacing) != 0 ? "Even"
                                                          : "Bursts";
  fields.push_back(std::move(pacing));
  return fields;
}

// All or nothing: the first loop only checks and collects one error per field, and the second
// writes only if there were none. One wrong value thus leaves the others unchanged as well.
web::ActionResult ServeWebBackend::ChangeSettingsNow(
    const std::vector<std::pair<std::string, std::string>>& values) {
  web::ActionResult result;
  // Cache may be sent along while serving as long as it is unchanged. The comparison is by text,
  // so with a setting of 8, "8" passes and "08" does not.
  for (const auto& [name, value] : values) {
    std::string refusal;
    Setting setting{};
    if (name == kPacing) {
      if (std::find(std::begin(kPacingChoices), std::end(kPacingChoices), value) ==
          std::end(kPacingChoices)) {
        refusal = "Pacing must be Bursts, Even or Auto, not \"" + PrintableText(value) + "\"";
      }
    } else if (!FindPageSetting(name, &setting)) {
      refusal = "\"" + PrintableText(name) + "\" is not a setting that the web page changes";
    } else if (const SettingCheck check = CheckSettingValue(setting, value); !check.ok) {
      refusal = PrintableText(check.message);
    } else if (setting == Setting::Cache && serving.IsRunning() &&
               value != std::to_string(settings.Int(setting))) {
      // As in the window: the cache is made at the start.
      refusal = "Cache cannot change while serving; stop the server first";
    }
    if (!refusal.empty()) {
      result.fieldErrors.emplace_back(name, std::move(refusal));
    }
  }
  if (!result.fieldErrors.empty()) {
    result.messages.push_back("No setting changed: correct the values marked");
    return result;
  }
  // Nothing to change counts as success, without a log line or a save.
  if (values.empty()) {
    result.ok = true;
    return result;
  }
  std::string told;
  for (const auto& [name, value] : values) {
    // Builds one line for the log, such as "Delay 5, Pacing Even".
    told += (told.empty() ? "" : ", ") + name + " " + value;
    if (name != kPacing) {
      settings.Set(name.c_str(), value.c_str());
      continue;
    }
    // At most one flag comes out on: "Even" sets EvenPacing and clears AutoPace, "Auto" does the
    // reverse, and "Bursts" clears both.
    const struct {
      Setting setting;
      bool on;
    } switches[] = {{Setting::EvenPacing, value == "Even"}, {Setting::AutoPace, value == "Auto"}};
    for (const auto& entry : switches) {
      // Off is what an absent setting means: the file gains no line for it.
      if (entry.on || settings.Has(entry.setting)) {
        settings.SetInt(entry.setting, entry.on ? 1 : 0);
      }
    }
  }
  // Comes after all values are set, so they are applied together, and before the save, so a failed
  // save does not undo them for the running server.
  serving.Control().ApplyLiveSettings();
  log.Printf("Settings changed %s: %s\n", kFromPage, PrintableText(told).c_str());
  result.ok = SaveNow();
  return result;
}

// The worker may have stored another sender since the page was shown. Comparing the page's address
// with the stored one ensures that the console answered is the one the user saw.
web::ActionResult ServeWebBackend::AnswerConsoleNow(const std::string& address) {
  const uint32_t offered = ignoredSender->load();
  if (offered == 0 || Dotted(offered) != address) {
    return Refused("No console at \"" + PrintableText(address) +
                   "\" asked for the disc; only the console that the page offers can be answered");
  }
  settings.Set(Setting::GcAddress, address.c_str());
  // The running worker answers it from its next datagram.
  serving.Control().Server().AnswerConsole(offered);
  // The offer is cleared only if it is still this sender: one that the worker stored meanwhile
  // stays and is offered next. A copy is used because a failed exchange overwrites `expected`.
  uint32_t expected = offered;
  ignoredSender->compare_exchange_strong(expected, 0);
  log.Printf("Answering the console at %s: \"GC Address\" is now %s\n", address.c_str(),
             address.c_str());
  web::ActionResult result;
  result.ok = SaveNow();
  return result;
}

// A move to another file is told first, whatever the result. `attempted` is tested before `done`,
// since without a folder there is no file error to report.
bool ServeWebBackend::SaveNow() {
  const SettingsFileOutcome saved = serving.SaveSettings();
  if (!saved.keptIn.empty()) {
    log.Printf("\"%s\" is read-only, so the settings are kept in \"%s\" from now on\n",
               PrintableText(saved.notWritten).c_str(), PrintableText(saved.keptIn).c_str());
  }
  if (!saved.attempted) {
    log.Fail("Settings not saved: no folder for %s could be found\n", kSettingsFileName);
    return false;
  }
  if (!saved.done) {
    log.Fail("Settings not saved: %s\n", PrintableText(saved.file.reason).c_str());
    return false;
  }
  log.Printf("Settings saved in %s\n", PrintableText(serving.SettingsFile()).c_str());
  return true;
}

}  // namespace tarnwick
