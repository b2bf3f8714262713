#include "ui/dialog_log_pane.h"

#include "log/message_log.h"
#include "ui/dialog_backend.h"

namespace tarnwick {

DialogLogPane::DialogLogPane(DialogBackend& dialogBackend, int32_t paneId, MessageLog& messageLog)
    : backend(dialogBackend), id(paneId), log(messageLog) {}

int32_t DialogLogPane::GetTextLength() {
  return backend.GetTextLength(id);
}

void DialogLogPane::SetSelection(int32_t start, int32_t end) {
  backend.SetSelection(id, start, end);
}

void DialogLogPane::ReplaceSelection(const char* text) {
  backend.ReplaceSelection(id, text);
}

void DialogLogPane::SetFocus() {
  backend.SetFocus(id);
}

void DialogLogPane::SetText(const char* text) {
  backend.SetText(id, text);
}

void DialogLogPane::RequestDrain() {
  MessageLog* target = &log;
  backend.Post([target] { target->DrainPending(); });
}

}  // namespace tarnwick
