#include "log/message_log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <utility>

namespace tarnwick {
namespace {

// Formatting buffer: a message holds at most 1023 characters.
constexpr std::size_t kMessageSize = 1024;

// Progress marks run on one line: the longest run kept as one queued text.
constexpr std::size_t kMarksRun = 4096;

bool IsProgressMarks(const std::string& text) {
  return !text.empty() && text.find_first_not_of(".CX") == std::string::npos;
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

std::string MessageLog::TakeLeftOutNote() {
  if (!queued.empty() || (leftOutMarks == 0 && leftOutMessages == 0)) {
    return "";
  }
  char note[200];
  std::snprintf(note, sizeof note,
                "%s(%llu progress marks and %llu messages left out: the log could not keep up)\n",
                lastQueuedEndsLine ? "" : "\n", static_cast<unsigned long long>(leftOutMarks),
                static_cast<unsigned long long>(leftOutMessages));
  leftOutMarks = 0;
  leftOutMessages = 0;
  lastQueuedEndsLine = true;
  return note;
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
  QueuedText entry{message, kind};

  if (!onWindowThread) {
    std::lock_guard<std::mutex> guard(mutex);
    if (pane == nullptr) {
      return false;  // detached meanwhile: the message is dropped
    }
    const bool wasEmpty = queued.empty();
    Queue(std::move(entry));
    // One request per run of queued texts. Made under the lock so that
    // DetachView cannot let the pane go while it is being asked.
    if (wasEmpty) {
      pane->RequestDrain();
    }
    return true;
  }

  // Only this thread changes the pane, so `target` stays valid here.
  std::vector<QueuedText> earlier;
  {
    std::lock_guard<std::mutex> guard(mutex);
    earlier = TakeQueued(SIZE_MAX);
    std::string note = TakeLeftOutNote();
    if (!note.empty()) {
      earlier.push_back({std::move(note), MessageKind::Progress});
    }
  }
  for (const QueuedText& queuedText : earlier) {
    Append(target, queuedText, false);
  }
  Append(target, entry, true);
  return true;
}

bool MessageLog::Reserved1(int32_t /*value*/) {
  return false;
}

bool MessageLog::Reserved2(int32_t /*value*/) {
  return false;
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
    std::string note = TakeLeftOutNote();
    if (!note.empty()) {
      rest.push_back({std::move(note), MessageKind::Progress});
    }
  }
  // Texts queued up to the detach still reach the old pane; later ones find
  // no pane and are dropped.
  if (old != nullptr && onWindowThread) {
    for (const QueuedText& entry : rest) {
      Append(old, entry, false);
    }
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
    std::string note = TakeLeftOutNote();
    if (!note.empty()) {
      batch.push_back({std::move(note), MessageKind::Progress});
    }
  }
  for (const QueuedText& entry : batch) {
    Append(target, entry, false);
  }
  // The queue was not empty, so no printing thread asks: ask for the rest.
  if (more) {
    target->RequestDrain();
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
