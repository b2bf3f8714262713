// LogTee: the log pane in front of the console pane that keeps the last lines for the web page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "log/log_pane.h"
#include "web/web_backend.h"

namespace tarnwick {

// Hands every request on to the pane behind it, and keeps the last
// `capacity` lines of the texts it is given, each with whether it was
// printed as a failure. Empty lines and the per-request marks are left out:
// the page shows the progress as figures. On the log's thread only, as every
// pane request.
class LogTee final : public LogPane {
 public:
  LogTee(LogPane& inner, size_t capacity = 200) : pane(inner), room(capacity) {}

  int32_t GetTextLength() override { return pane.GetTextLength(); }
  void SetSelection(int32_t start, int32_t end) override { pane.SetSelection(start, end); }
  void ReplaceSelection(const char* text, MessageKind kind) override;
  void SetFocus() override { pane.SetFocus(); }
  void SetText(const char* text) override { pane.SetText(text); }
  void RequestDrain() override { pane.RequestDrain(); }

  // The lines kept whose serial is above `after`, oldest first.
  std::vector<web::LogLine> LinesAfter(uint64_t after) const;
  // The serial of the last whole line; 0 before the first.
  uint64_t LastSerial() const { return serial; }

 private:
  void EndLine();

  LogPane& pane;
  const size_t room;
  std::deque<web::LogLine> lines;
  uint64_t serial = 0;
  // A line whose end has not come yet, and whether any of it was a failure.
  std::string open;
  bool openFailure = false;
};

}  // namespace tarnwick
