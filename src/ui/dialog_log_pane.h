#pragma once

#include <cstdint>

#include "log/log_pane.h"

namespace tarnwick {

class DialogBackend;
class MessageLog;

// The log pane of a dialog: its rich edit control, reached through the
// backend by id. A drain request posts the log's drain to the window's
// thread, so a worker that prints never waits for the window.
class DialogLogPane final : public LogPane {
 public:
  DialogLogPane(DialogBackend& backend, int32_t id, MessageLog& log);

  int32_t GetTextLength() override;
  void SetSelection(int32_t start, int32_t end) override;
  void ReplaceSelection(const char* text) override;
  void SetFocus() override;
  void SetText(const char* text) override;
  void RequestDrain() override;

 private:
  DialogBackend& backend;
  int32_t id;
  MessageLog& log;
};

}  // namespace tarnwick
