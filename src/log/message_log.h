#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "log/log_pane.h"
#include "log/message_sink.h"

namespace tarnwick {

// The process-wide log that writes to the window's log pane.
//
// The pane is touched only on the window's thread, the thread that attached
// it. A Printf there appends at once; a Printf on any other thread formats and
// converts on that thread, queues the text and returns without waiting, and
// the window's thread appends queued texts in order (DrainPending), always
// before a text of its own, so the pane shows messages in the order printed.
//
// A message is formatted into 1024 bytes; a longer one is cut to its first
// 1023 characters. Every lone line feed becomes CR LF.
//
// Only a Printf on the window's thread gives the pane the focus; queued texts
// are appended without it.
class MessageLog : public MessageSink {
 public:
  MessageLog() = default;
  ~MessageLog() override = default;
  MessageLog(const MessageLog&) = delete;
  MessageLog& operator=(const MessageLog&) = delete;

  // Window's thread only (false elsewhere). Drops what is queued and empties
  // the pane.
  bool Clear() override;
  bool Printf(const char* format, ...) override __attribute__((format(printf, 2, 3)));
  bool Reserved1(int32_t value) override;
  bool Reserved2(int32_t value) override;

  // Window's thread only. From now on messages go to `pane`; the calling
  // thread becomes the window's thread. Queued texts go to the new pane.
  // A null pane detaches.
  bool AttachView(LogPane* pane);
  // Window's thread only. Appends what is queued, then drops messages.
  bool DetachView();
  // Window's thread only: appends queued messages to the pane, oldest first,
  // at most one batch per call; asks for another drain when more remain.
  void DrainPending();

 private:
  // Texts appended per DrainPending, so a flood never holds up the window.
  static constexpr std::size_t kDrainBatch = 256;

  // The append steps; `focus` adds the focus request.
  static void Append(LogPane* target, const std::string& text, bool focus);
  // Moves up to `limit` texts from the front of the queue; mutex held.
  std::vector<std::string> TakeQueued(std::size_t limit);

  std::mutex mutex;
  // Guarded by mutex; written only on the window's thread.
  LogPane* pane = nullptr;
  std::thread::id windowThread;
  // Texts printed on other threads, oldest first. Guarded by mutex.
  std::deque<std::string> queued;
};

}  // namespace tarnwick
