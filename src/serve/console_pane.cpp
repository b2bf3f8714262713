#include "serve/console_pane.h"

#include <cstring>

namespace tarnwick {

void StatusLine::Show(const std::string& text) {
  if (onTerminal) {
    // Back to the line's start and clear it, so a shorter line leaves no tail.
    std::fprintf(stderr, "\r\x1b[K%s", text.c_str());
  } else {
    std::fprintf(stderr, "%s\n", text.c_str());
  }
  std::fflush(stderr);
  shown = onTerminal;
}

void StatusLine::Hide() {
  if (shown) {
    std::fprintf(stderr, "\r\x1b[K");
    std::fflush(stderr);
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

ConsolePane::ConsolePane(std::FILE* output, StatusLine& statusLine, PaneFilter paneFilter)
    : stream(output), status(statusLine), filter(paneFilter) {
  drainWanted.Create();
}

void ConsolePane::ReplaceSelection(const char* text) {
  const size_t size = std::strlen(text);
  length += static_cast<int32_t>(size);
  if (size == 0 || (filter == PaneFilter::FailuresOnly && !IsFailureText(text)) ||
      (filter == PaneFilter::NoMarks && IsMarksText(text))) {
    return;
  }
  status.Hide();
  // The log ends its lines with CR LF, as the window's pane wants them.
  for (size_t i = 0; i < size; ++i) {
    if (text[i] == '\r' && i + 1 < size && text[i + 1] == '\n') {
      continue;
    }
    std::fputc(text[i], stream);
  }
  lineOpen = text[size - 1] != '\n';
  std::fflush(stream);
}

void ConsolePane::SetText(const char* text) {
  length = 0;
  ReplaceSelection(text);
}

}  // namespace tarnwick
