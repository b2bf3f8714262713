// LogPane: what the message log asks of the window's read-only log pane.
#pragma once

#include <cstdint>

#include "log/message_kind.h"

namespace tarnwick {

// The requests that the message log makes of the window's read-only log pane.
// Every request is made on the window's thread only.
class LogPane {
 public:
  virtual ~LogPane() = default;

  // Length of the pane's text, in characters.
  virtual int32_t GetTextLength() = 0;
  // Selects the range [start, end); a position beyond the text means its end,
  // and (-1, 0) removes the selection. An empty range at the end puts the
  // caret there and scrolls it into view.
  virtual void SetSelection(int32_t start, int32_t end) = 0;
  // Replaces the selection with `text` (zero-terminated), not undoable; `kind`
  // is what the text reports.
  virtual void ReplaceSelection(const char* text, MessageKind kind) = 0;
  virtual void SetFocus() = 0;
  // Replaces the whole text.
  virtual void SetText(const char* text) = 0;
  // Called from any thread when messages wait in the log's queue: the pane's
  // owner arranges for MessageLog::DrainPending to run soon on the window's
  // thread. Must not wait for the window's thread.
  virtual void RequestDrain() = 0;
};

}  // namespace tarnwick
