// The command line's log pane on the standard streams and its status line on standard error.
#pragma once

#include <cstdint>
#include <string>

#include "log/log_pane.h"

namespace tarnwick {

class ConsoleOutput;
class Event;

// The status line on standard error, redrawn in place on a terminal.
class StatusLine {
 public:
  StatusLine(ConsoleOutput& errors, bool terminal) : output(errors), onTerminal(terminal) {}
  // On a terminal: replaces the line (unless the terminal has not taken the
  // last one yet); elsewhere: prints it as a line.
  void Show(const std::string& text);
  // Takes a shown line away before other output.
  void Hide();

 private:
  ConsoleOutput& output;
  bool onTerminal;
  bool shown = false;
};

// What the console pane prints.
enum class PaneFilter {
  Everything,
  // The per-request marks ".", "C" and "X" left out: a live status line
  // shows that progress instead.
  NoMarks,
  FailuresOnly,
};

// The log pane of the command line: the log's texts with plain line ends,
// progress on `output` (standard output) and failures on `errors` (standard
// error), as the printer's kind says. On a stream that is no terminal (a
// pipe, a file, the journal) empty lines are left out, since each line there
// becomes an entry of its own. RequestDrain signals `drainWanted`, which the
// main loop waits on.
class ConsolePane final : public LogPane {
 public:
  ConsolePane(ConsoleOutput& output, ConsoleOutput& errors, StatusLine& status, PaneFilter filter,
              Event& drainWanted);

  int32_t GetTextLength() override { return length; }
  void SetSelection(int32_t, int32_t) override {}
  void ReplaceSelection(const char* text, MessageKind kind) override;
  void SetFocus() override {}
  void SetText(const char* text) override;
  void RequestDrain() override;

  // Whether the last text printed on either stream left its line
  // unfinished; a status line is not drawn then, so that it cannot cut the
  // line.
  bool LineOpen() const { return outputLineOpen || errorsLineOpen; }
  // The same for standard output alone.
  bool OutputLineOpen() const { return outputLineOpen; }
  // Ends a line that marks left open, so that the next text (a statistics
  // line, a summary) stands on a line of its own.
  void EndOpenLines();

 private:
  ConsoleOutput& output;
  ConsoleOutput& errors;
  StatusLine& status;
  PaneFilter filter;
  Event& drainWanted;
  int32_t length = 0;
  bool outputLineOpen = false;
  bool errorsLineOpen = false;
  bool outputKeepsBlankLines;
  bool errorsKeepBlankLines;
};

// `text` without the line feeds that would end an empty line, for a stream
// whose last text ended its line when `atLineStart`.
std::string WithoutBlankLines(const char* text, bool atLineStart);

// Whether a log text is made of per-request marks only.
bool IsMarksText(const char* text);
// Whether a pane that prints `filter` prints a log text of `kind`.
bool PaneShows(PaneFilter filter, MessageKind kind, const char* text);

}  // namespace tarnwick
