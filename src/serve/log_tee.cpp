// The web page's copy of the log: whole lines split from the pane's texts, the last ones kept.
#include "serve/log_tee.h"

#include "serve/console_pane.h"

namespace tarnwick {

void LogTee::ReplaceSelection(const char* text, MessageKind kind) {
  pane.ReplaceSelection(text, kind);
  if (text == nullptr || IsMarksText(text)) {
    return;
  }
  for (const char* at = text; *at != '\0'; ++at) {
    if (*at == '\n') {
      EndLine();
    } else if (*at != '\r') {
      open += *at;
      openFailure = openFailure || kind == MessageKind::Failure;
    }
  }
}

void LogTee::EndLine() {
  if (!open.empty()) {
    lines.push_back(web::LogLine{++serial, open, openFailure});
    while (lines.size() > room) {
      lines.pop_front();
    }
  }
  open.clear();
  openFailure = false;
}

std::vector<web::LogLine> LogTee::LinesAfter(uint64_t after) const {
  std::vector<web::LogLine> found;
  for (const web::LogLine& line : lines) {
    if (line.serial > after) {
      found.push_back(line);
    }
  }
  return found;
}

}  // namespace tarnwick
