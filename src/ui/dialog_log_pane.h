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
class DialogLogPane final : public LogPane {
 public:
  DialogLogPane(DialogBackend& backend, int32_t id, MessageLog& log);

  int32_t GetTextLength() override;
  void SetSelection(int32_t start, int32_t end) override;
  void ReplaceSelection(const char* text, MessageKind kind) override;
  void SetFocus() override;
  void SetText(const char* text) override;
  void RequestDrain() override;

 private:
  DialogBackend& backend;
  int32_t id;
  MessageLog& log;
};

// `text` with a CR put before every LF that does not already follow one; CR LF
// and a lone CR stay as they are.
std::string RichEditLineEnds(const char* text);

}  // namespace tarnwick
