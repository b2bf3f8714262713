// DialogLogPane: the message log's pane on a dialog's rich edit, its drains posted to the window.
#pragma once

#include <cstdint>
#include <string>

#include "log/log_pane.h"

namespace tarnwick {

class DialogBackend;
class MessageLog;

// The log pane of a dialog: its rich edit control, reached through the
// backend by id. The control breaks lines at CR LF, so the log's texts reach
// it with their line ends converted. A drain request posts the log's drain to
// the window's thread, so a worker that prints never waits for the window.
//
// The pane keeps the last kKeptLines lines, so that a long session or a
// flood costs the window neither memory nor time without bound: past them
// the oldest go, and the first time they do, a line at the top says so
// (kDroppedNote), which then stays there until the pane is cleared.
class DialogLogPane final : public LogPane {
 public:
  static constexpr int32_t kKeptLines = 10000;
  static constexpr char kDroppedNote[] =
      "(Older lines were dropped: the log keeps its last 10000 lines)\n";

  DialogLogPane(DialogBackend& backend, int32_t id, MessageLog& log);

  int32_t GetTextLength() override;
  void SetSelection(int32_t start, int32_t end) override;
  void ReplaceSelection(const char* text, MessageKind kind) override;
  void SetFocus() override;
  void SetText(const char* text) override;
  void RequestDrain() override;

 private:
  // Drops the oldest lines past kKeptLines.
  void DropOldest();

  DialogBackend& backend;
  int32_t id;
  MessageLog& log;
  // Line breaks in the pane, the note's aside; whether the note is there.
  int32_t lines = 0;
  bool noted = false;
};

// How many line breaks `text` holds: CR LF, a lone CR and a lone LF each one.
int32_t LineBreaks(const std::string& text);

// `text` with a CR put before every LF that does not already follow one; CR LF
// and a lone CR stay as they are.
std::string RichEditLineEnds(const char* text);

}  // namespace tarnwick
