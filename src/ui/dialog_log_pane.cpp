/*
 * Forwards the log's pane operations to one control through the backend, converting line ends in
 * the texts on the way and queueing drains for the window's thread.
 */
#include "ui/dialog_log_pane.h"

#include <cstring>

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

// The window shows every kind alike.
void DialogLogPane::ReplaceSelection(const char* text, MessageKind /*kind*/) {
  backend.ReplaceSelection(id, RichEditLineEnds(text).c_str());
}

void DialogLogPane::SetFocus() {
  backend.SetFocus(id);
}

void DialogLogPane::SetText(const char* text) {
  backend.SetText(id, RichEditLineEnds(text).c_str());
}

void DialogLogPane::RequestDrain() {
  // The task captures the log's address rather than this pane, so it does not touch the pane when
  // it runs later; the log itself must still exist then.
  MessageLog* target = &log;
  backend.Post([target] { target->DrainPending(); });
}

std::string RichEditLineEnds(const char* text) {
  if (text == nullptr) {
    return "";
  }
  const std::size_t length = std::strlen(text);
  std::string converted;
  // In the worst case every character is a lone LF and becomes two.
  converted.reserve(length * 2);
  for (std::size_t i = 0; i < length; ++i) {
    // The look-back reads the source text, and the test for index 0 keeps it inside the string.
    // "a\nb" gains a CR, while "a\r\nb" is copied unchanged.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
      converted += '\r';
    }
    converted += text[i];
  }
  return converted;
}

}  // namespace tarnwick
