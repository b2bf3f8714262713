// The log pane's requests on a read-only QPlainTextEdit, counting a line break as one character.
#pragma once

#include <cstdint>

class QPlainTextEdit;

namespace tarnwick {

// The log pane's requests on a read-only QPlainTextEdit. Positions count
// characters of the shown text, in which a CR LF pair, like a lone CR or LF,
// is one line break.

int32_t LogTextLength(const QPlainTextEdit& view);
// Selects [start, end); a position outside the text means its end, and a
// start of -1 removes the selection. An empty range at the caret's new place
// is scrolled into view.
void LogSelect(QPlainTextEdit& view, int32_t start, int32_t end);
void LogReplaceSelection(QPlainTextEdit& view, const char* text);
// Removes the lines (blocks) [first, first + count), each with its break.
void LogRemoveLines(QPlainTextEdit& view, int32_t first, int32_t count);

}  // namespace tarnwick
