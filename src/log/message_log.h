// MessageLog: the process-wide log that writes to the window's log pane from any thread.
#pragma once

#include <chrono>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "log/log_pane.h"
#include "log/message_sink.h"
#include "log/repeat_fold.h"

namespace tarnwick {

// The process-wide log that writes to the window's log pane.
//
// The pane is touched only on the window's thread, the thread that attached
// it. A Printf there appends at once; a Printf on any other thread formats on
// that thread, queues the text and returns without waiting, and
// the window's thread appends queued texts in order (DrainPending), always
// before a text of its own, so the pane shows messages in the order printed.
//
// A message is formatted into 1024 bytes; a longer one is cut to its first
// 1023 characters. Its line ends reach the pane as printed; a pane that wants
// other ones converts them.
//
// Only a Printf or Fail on the window's thread gives the pane the focus;
// queued texts are appended without it, a run of them of one kind as one
// text (marks apart), so that a window that fell behind catches up at once.
// Every text reaches the pane with its kind: Printf's are progress, Fail's
// failures.
//
// A message that comes again right after itself is counted, not printed
// again (RepeatFold): its run ends in one line with the count, once another
// message comes, once the count has been held a second (at the next print or
// drain), or at the detach. Control characters in a message other than its
// tabs and line ends reach the pane spelt out (PrintableMessage).
//
// The queue is bounded, so a window's thread that falls behind costs no
// unbounded memory: past QueueBounds::marks bytes, progress marks (progress
// texts of ".", "C" and "X" only) are counted instead of queued; past
// QueueBounds::all, every text is. Once the queue has drained, one line tells
// how many were left out.
class MessageLog : public MessageSink {
 public:
  using Clock = std::chrono::steady_clock;
  // Texts appended per DrainPending, so a flood never holds up the window.
  static constexpr std::size_t kDrainBatch = 256;

  // Queued bytes (texts and their bookkeeping) past which marks, and then
  // every text, are counted instead of queued.
  struct QueueBounds {
    std::size_t marks = 1 << 20;
    std::size_t all = 8 << 20;
  };

  MessageLog() = default;
  // With a clock of the caller's, for tests of the held counts.
  explicit MessageLog(Clock::time_point (*clock)()) : now(clock) {}
  // With bounds of the caller's, for tests of the queue's bounds.
  explicit MessageLog(QueueBounds queueBounds) : bounds(queueBounds) {}
  ~MessageLog() override = default;
  MessageLog(const MessageLog&) = delete;
  MessageLog& operator=(const MessageLog&) = delete;

  // Window's thread only (false elsewhere). Drops what is queued and empties
  // the pane.
  bool Clear() override;
  bool Printf(const char* format, ...) override __attribute__((format(printf, 2, 3)));
  bool Fail(const char* format, ...) override __attribute__((format(printf, 2, 3)));

  // Window's thread only. From now on messages go to `pane`; the calling
  // thread becomes the window's thread. Queued texts go to the new pane.
  // A null pane detaches.
  bool AttachView(LogPane* pane);
  // Window's thread only. Appends what is queued, then drops messages.
  bool DetachView();
  // Window's thread only: appends queued messages to the pane, oldest first,
  // at most one batch per call; asks for another drain when more remain.
  // Once the queue is empty, also a repeat count held long enough.
  void DrainPending();
  // When a held repeat count is to be printed at the latest (by a
  // DrainPending then); none while no count is held.
  std::optional<Clock::time_point> RepeatCountDue();

 private:
  using QueuedText = RepeatFold::Text;

  // The bytes that a queued text of `length` characters costs.
  static std::size_t QueuedCost(std::size_t length) { return length + sizeof(QueuedText); }
  // Formats and appends or queues a message of `kind`.
  bool Print(MessageKind kind, const char* format, va_list arguments)
      __attribute__((format(printf, 3, 0)));
  // Queues a text of another thread within the bounds; mutex held.
  void Queue(QueuedText entry);
  // Once the queue is empty and something was left out: the repeat count
  // held until then and the line telling what was left out, to `out`.
  // Mutex held.
  void TakeLeftOutNote(std::vector<QueuedText>* out);

  // The append steps; `focus` adds the focus request.
  static void Append(LogPane* target, const QueuedText& entry, bool focus);
  // Appends queued texts without the focus, runs of one kind as one text.
  static void AppendJoined(LogPane* target, const std::vector<QueuedText>& texts);
  // Moves up to `limit` texts from the front of the queue; mutex held.
  std::vector<QueuedText> TakeQueued(std::size_t limit);

  Clock::time_point (*now)() = Clock::now;
  const QueueBounds bounds{};
  std::mutex mutex;
  // Guarded by mutex; written only on the window's thread.
  LogPane* pane = nullptr;
  std::thread::id windowThread;
  // Texts printed on other threads, oldest first, and what they cost.
  // Guarded by mutex, as are the counts below.
  std::deque<QueuedText> queued;
  std::size_t queuedBytes = 0;
  bool lastQueuedIsMarks = false;
  bool lastQueuedEndsLine = true;
  uint64_t leftOutMarks = 0;
  uint64_t leftOutMessages = 0;
  // The messages in the order printed, repeats counted. Guarded by mutex.
  RepeatFold fold;
};

}  // namespace tarnwick
