// The process-wide message log: formatting, the queue from other threads, the bounds, the pane.
#include "log/message_log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <utility>

#include "log/printable_text.h"

namespace tarnwick {
namespace {

// Formatting buffer: a message holds at most 1023 characters.
constexpr std::size_t kMessageSize = 1024;

// Progress marks run on one line: the longest run kept as one queued text.
constexpr std::size_t kMarksRun = 4096;

// Queued texts go to the pane joined, up to this many bytes a request: a
// window that fell behind catches up in few requests, and each stays small.
constexpr std::size_t kJoinedSize = 64 * 1024;

bool IsProgressMarks(const std::string& text) {
  return !text.empty() && text.find_first_not_of(".CX") == std::string::npos;
}

// Whether a message holds anything but printable ASCII, tabs and line ends.
bool NeedsSpelling(const char* text) {
  for (const char* at = text; *at != '\0'; ++at) {
    const auto byte = static_cast<unsigned char>(*at);
    if ((byte < 0x20 && byte != '\n' && byte != '\r' && byte != '\t') || byte >= 0x7F) {
      return true;
    }
  }
  return false;
}

}  // namespace

void MessageLog::Queue(QueuedText entry) {
  const std::string& text = entry.text;
  const bool marks = entry.kind == MessageKind::Progress && IsProgressMarks(text);
  if (queuedBytes >= bounds.all || (marks && queuedBytes >= bounds.marks)) {
    if (marks) {
      leftOutMarks += text.size();
    } else {
      ++leftOutMessages;
    }
    // A message that comes again is shown, not counted as a repeat of one
    // that was not.
    fold.Forget();
    return;
  }
  if (!text.empty()) {
    lastQueuedEndsLine = text.back() == '\n';
  }
  // A run of marks is one text, so a flood of them costs its bytes only.
  if (marks && lastQueuedIsMarks && !queued.empty() && queued.back().text.size() < kMarksRun) {
    queuedBytes += text.size();
    queued.back().text += text;
    return;
  }
  lastQueuedIsMarks = marks;
  queuedBytes += QueuedCost(text.size());
  queued.push_back(std::move(entry));
}

void MessageLog::TakeLeftOutNote(std::vector<QueuedText>* out) {
  if (!queued.empty() || (leftOutMarks == 0 && leftOutMessages == 0)) {
    return;
  }
  // The count belongs to a message before the note.
  fold.Flush(now(), true, out);
  fold.Forget();
  char note[200];
  std::snprintf(note, sizeof note,
                "%s(%llu progress marks and %llu messages left out: the log could not keep up)\n",
                lastQueuedEndsLine ? "" : "\n", static_cast<unsigned long long>(leftOutMarks),
                static_cast<unsigned long long>(leftOutMessages));
  leftOutMarks = 0;
  leftOutMessages = 0;
  lastQueuedEndsLine = true;
  out->push_back({note, MessageKind::Progress});
}

bool MessageLog::Clear() {
  LogPane* target = nullptr;
  {
    std::lock_guard<std::mutex> guard(mutex);
    if (pane == nullptr || std::this_thread::get_id() != windowThread) {
      return false;
    }
    // Whatever waits was printed before the clear.
    queued.clear();
    queuedBytes = 0;
    lastQueuedIsMarks = false;
    leftOutMarks = 0;
    leftOutMessages = 0;
    fold.Forget();
    target = pane;
  }
  target->SetText("");
  return true;
}

bool MessageLog::Printf(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const bool printed = Print(MessageKind::Progress, format, arguments);
  va_end(arguments);
  return printed;
}

bool MessageLog::Fail(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const bool printed = Print(MessageKind::Failure, format, arguments);
  va_end(arguments);
  return printed;
}

bool MessageLog::Print(MessageKind kind, const char* format, va_list arguments) {
  if (format == nullptr) {
    return false;
  }
  LogPane* target = nullptr;
  bool onWindowThread = false;
  {
    std::lock_guard<std::mutex> guard(mutex);
    if (pane == nullptr) {
      return false;
    }
    target = pane;
    onWindowThread = std::this_thread::get_id() == windowThread;
  }

  char message[kMessageSize];
  const int written = std::vsnprintf(message, sizeof message, format, arguments);
  if (written < 0) {
    message[0] = '\0';
  }
  std::string text = NeedsSpelling(message) ? PrintableMessage(message) : std::string(message);
  const Clock::time_point printed = now();
  std::vector<QueuedText> out;

  if (!onWindowThread) {
    std::lock_guard<std::mutex> guard(mutex);
    if (pane == nullptr) {
      return false;  // detached meanwhile: the message is dropped
    }
    const bool wasEmpty = queued.empty();
    const bool wasCounting = fold.Pending();
    fold.Take(std::move(text), kind, printed, &out);
    for (QueuedText& entry : out) {
      Queue(std::move(entry));
    }
    // One request per run of queued texts, and one when a count begins, so
    // that the pane's owner learns when the count is due (RepeatCountDue).
    // Made under the lock so that DetachView cannot let the pane go while it
    // is being asked.
    if ((wasEmpty && !queued.empty()) || (!wasCounting && fold.Pending())) {
      pane->RequestDrain();
    }
    return true;
  }

  // Only this thread changes the pane, so `target` stays valid here.
  std::vector<QueuedText> earlier;
  {
    std::lock_guard<std::mutex> guard(mutex);
    earlier = TakeQueued(SIZE_MAX);
    TakeLeftOutNote(&earlier);
    // After everything printed before it.
    fold.Take(std::move(text), kind, printed, &out);
  }
  AppendJoined(target, earlier);
  // A message counted as a repeat still moves the caret and takes the focus.
  if (out.empty()) {
    out.push_back({"", kind});
  }
  for (size_t index = 0; index < out.size(); ++index) {
    Append(target, out[index], index + 1 == out.size());
  }
  return true;
}

bool MessageLog::AttachView(LogPane* newPane) {
  bool request = false;
  {
    std::lock_guard<std::mutex> guard(mutex);
    pane = newPane;
    windowThread = std::this_thread::get_id();
    if (pane == nullptr) {
      queued.clear();
      queuedBytes = 0;
      lastQueuedIsMarks = false;
      fold.Forget();
    }
    // A request made to the pane before may never be served.
    request = pane != nullptr && !queued.empty();
  }
  if (request) {
    newPane->RequestDrain();
  }
  return true;
}

bool MessageLog::DetachView() {
  LogPane* old = nullptr;
  bool onWindowThread = false;
  std::vector<QueuedText> rest;
  {
    std::lock_guard<std::mutex> guard(mutex);
    old = pane;
    onWindowThread = std::this_thread::get_id() == windowThread;
    pane = nullptr;
    rest = TakeQueued(SIZE_MAX);
    TakeLeftOutNote(&rest);
    // A count held until now is the last thing the pane is told.
    fold.Flush(now(), true, &rest);
    fold.Forget();
  }
  // Texts queued up to the detach still reach the old pane; later ones find
  // no pane and are dropped.
  if (old != nullptr && onWindowThread) {
    AppendJoined(old, rest);
  }
  return true;
}

void MessageLog::DrainPending() {
  LogPane* target = nullptr;
  std::vector<QueuedText> batch;
  bool more = false;
  {
    std::lock_guard<std::mutex> guard(mutex);
    if (pane == nullptr || std::this_thread::get_id() != windowThread) {
      return;
    }
    target = pane;
    batch = TakeQueued(kDrainBatch);
    more = !queued.empty();
    TakeLeftOutNote(&batch);
    // A held count follows everything queued before it.
    if (!more) {
      fold.Flush(now(), false, &batch);
    }
  }
  AppendJoined(target, batch);
  // The queue was not empty, so no printing thread asks: ask for the rest.
  if (more) {
    target->RequestDrain();
  }
}

void MessageLog::AppendJoined(LogPane* target, const std::vector<QueuedText>& texts) {
  QueuedText joined;
  bool joinedMarks = false;
  for (const QueuedText& entry : texts) {
    // Marks stay apart from other texts, and each kind from the other: a pane
    // may print them apart.
    const bool marks = entry.kind == MessageKind::Progress && IsProgressMarks(entry.text);
    if (!joined.text.empty() && (entry.kind != joined.kind || marks != joinedMarks ||
                                 joined.text.size() + entry.text.size() > kJoinedSize)) {
      Append(target, joined, false);
      joined.text.clear();
    }
    if (joined.text.empty()) {
      joined.kind = entry.kind;
      joinedMarks = marks;
    }
    joined.text += entry.text;
  }
  if (!joined.text.empty()) {
    Append(target, joined, false);
  }
}

void MessageLog::Append(LogPane* target, const QueuedText& entry, bool focus) {
  const int32_t start = target->GetTextLength();
  target->SetSelection(start, start);
  target->ReplaceSelection(entry.text.c_str(), entry.kind);
  target->SetSelection(-1, 0);
  const int32_t end = target->GetTextLength();
  if (focus) {
    target->SetFocus();
  }
  target->SetSelection(end, end);
}

std::optional<MessageLog::Clock::time_point> MessageLog::RepeatCountDue() {
  std::lock_guard<std::mutex> guard(mutex);
  if (!fold.Pending()) {
    return std::nullopt;
  }
  return fold.Due();
}

std::vector<MessageLog::QueuedText> MessageLog::TakeQueued(std::size_t limit) {
  const std::size_t count = std::min(limit, queued.size());
  std::vector<QueuedText> taken;
  taken.reserve(count);
  const auto last = queued.begin() + static_cast<std::ptrdiff_t>(count);
  std::move(queued.begin(), last, std::back_inserter(taken));
  queued.erase(queued.begin(), last);
  for (const QueuedText& entry : taken) {
    queuedBytes -= std::min(queuedBytes, QueuedCost(entry.text.size()));
  }
  if (queued.empty()) {
    queuedBytes = 0;
    lastQueuedIsMarks = false;
  }
  return taken;
}

}  // namespace tarnwick
