// The log pane on a dialog's rich edit control, reached through the backend by id.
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
  const std::string converted = RichEditLineEnds(text);
  backend.ReplaceSelection(id, converted.c_str());
  lines += LineBreaks(converted);
  if (lines > kKeptLines) {
    DropOldest();
  }
}

void DialogLogPane::DropOldest() {
  const int32_t excess = lines - kKeptLines;
  if (noted) {
    backend.RemoveLines(id, 1, excess);
  } else {
    backend.RemoveLines(id, 0, excess);
    backend.SetSelection(id, 0, 0);
    backend.ReplaceSelection(id, RichEditLineEnds(kDroppedNote).c_str());
    noted = true;
  }
  lines = kKeptLines;
}

void DialogLogPane::SetFocus() {
  backend.SetFocus(id);
}

void DialogLogPane::SetText(const char* text) {
  const std::string converted = RichEditLineEnds(text);
  backend.SetText(id, converted.c_str());
  lines = LineBreaks(converted);
  noted = false;
}

void DialogLogPane::RequestDrain() {
  // The task captures the log's address rather than this pane, so it does not touch the pane when
  // it runs later; the log itself must still exist then.
  MessageLog* target = &log;
  backend.Post([target] { target->DrainPending(); });
}

int32_t LineBreaks(const std::string& text) {
  int32_t breaks = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))) {
      ++breaks;
    }
  }
  return breaks;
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
