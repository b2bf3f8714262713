#include "serve/console_pane.h"

#include <cstring>

#include "platform/event.h"
#include "serve/console_output.h"

namespace tarnwick {

void StatusLine::Show(const std::string& text) {
  if (!onTerminal) {
    output.Put(text + "\n", OutputKind::Text);
    return;
  }
  // A redraw replaces the line before it: while the terminal has not taken
  // that one, this one is not worth queueing.
  if (output.Waiting() > 0) {
    return;
  }
  // Back to the line's start and clear it, so a shorter line leaves no tail.
  output.Put("\r\x1b[K" + text, OutputKind::Status);
  shown = true;
}

void StatusLine::Hide() {
  if (shown) {
    output.Put("\r\x1b[K", OutputKind::Status);
    shown = false;
  }
}

bool IsFailureText(const char* text) {
  // The log's failure texts, as the server, the sources and the run and stop
  // control word them.
  static const char* const kMarks[] = {
      "Error",   "error",       "Can't", "Timeout", "Invalid address", "Connection refused",
      "Unknown", "Unsupported",
  };
  for (const char* mark : kMarks) {
    if (std::strstr(text, mark) != nullptr) {
      return true;
    }
  }
  return false;
}

bool IsMarksText(const char* text) {
  return *text != '\0' && std::strspn(text, ".CX") == std::strlen(text);
}

ConsolePane::ConsolePane(ConsoleOutput& consoleOutput, StatusLine& statusLine,
                         PaneFilter paneFilter, Event& wake)
    : output(consoleOutput), status(statusLine), filter(paneFilter), drainWanted(wake) {}

void ConsolePane::RequestDrain() {
  drainWanted.Signal();
}

void ConsolePane::ReplaceSelection(const char* text) {
  const size_t size = std::strlen(text);
  length += static_cast<int32_t>(size);
  if (size == 0 || (filter == PaneFilter::FailuresOnly && !IsFailureText(text)) ||
      (filter == PaneFilter::NoMarks && IsMarksText(text))) {
    return;
  }
  status.Hide();
  lineOpen = text[size - 1] != '\n';
  output.Put(text, IsMarksText(text)     ? OutputKind::Marks
                   : IsFailureText(text) ? OutputKind::Failure
                                         : OutputKind::Text);
}

void ConsolePane::SetText(const char* text) {
  length = 0;
  ReplaceSelection(text);
}

}  // namespace tarnwick
