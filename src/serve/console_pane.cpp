// tarnwick-serve's log pane on the standard streams, and its status line redrawn in place.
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
  // Off a terminal this stays false, so no escape codes reach a file or pipe.
  if (shown) {
    output.Put("\r\x1b[K", OutputKind::Status);
    shown = false;
  }
}

bool IsMarksText(const char* text) {
  // "..C" passes; "C\n" does not, as its run of 1 falls short of its length of 2.
  return *text != '\0' && std::strspn(text, ".CX") == std::strlen(text);
}

ConsolePane::ConsolePane(ConsoleOutput& consoleOutput, ConsoleOutput& errorOutput,
                         StatusLine& statusLine, PaneFilter paneFilter, Event& wake)
    : output(consoleOutput),
      errors(errorOutput),
      status(statusLine),
      filter(paneFilter),
      drainWanted(wake),
      outputKeepsBlankLines(consoleOutput.IsTerminal()),
      errorsKeepBlankLines(errorOutput.IsTerminal()) {}

std::string WithoutBlankLines(const char* text, bool atLineStart) {
  std::string kept;
  for (const char* at = text; *at != '\0'; ++at) {
    if (*at == '\n' && atLineStart) {
      continue;
    }
    kept += *at;
    atLineStart = *at == '\n';
  }
  return kept;
}

void ConsolePane::EndOpenLines() {
  if (outputLineOpen) {
    output.Put("\n", OutputKind::Text);
    outputLineOpen = false;
  }
  if (errorsLineOpen) {
    errors.Put("\n", OutputKind::Failure);
    errorsLineOpen = false;
  }
}

void ConsolePane::RequestDrain() {
  drainWanted.Signal();
}

bool PaneShows(PaneFilter filter, MessageKind kind, const char* text) {
  switch (filter) {
    case PaneFilter::Everything:
      break;
    case PaneFilter::NoMarks:
      return kind != MessageKind::Progress || !IsMarksText(text);
    case PaneFilter::FailuresOnly:
      return kind == MessageKind::Failure;
  }
  return true;
}

void ConsolePane::ReplaceSelection(const char* text, MessageKind kind) {
  const size_t size = std::strlen(text);
  length += static_cast<int32_t>(size);
  if (size == 0 || !PaneShows(filter, kind, text)) {
    return;
  }
  status.Hide();
  const bool failure = kind == MessageKind::Failure;
  bool& lineOpen = failure ? errorsLineOpen : outputLineOpen;
  const std::string shown = (failure ? errorsKeepBlankLines : outputKeepsBlankLines)
                                ? std::string(text)
                                : WithoutBlankLines(text, !lineOpen);
  if (shown.empty()) {
    return;
  }
  lineOpen = shown.back() != '\n';
  if (failure) {
    errors.Put(shown, OutputKind::Failure);
    return;
  }
  output.Put(shown, IsMarksText(text) ? OutputKind::Marks : OutputKind::Text);
}

void ConsolePane::SetText(const char* text) {
  // Printed text cannot be taken back, so only the count starts over.
  length = 0;
  ReplaceSelection(text, MessageKind::Progress);
}

}  // namespace tarnwick
