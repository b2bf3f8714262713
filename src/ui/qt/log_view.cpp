// The log pane's requests on a read-only QPlainTextEdit: length, selection, replacement, removal.
#include "ui/qt/log_view.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace tarnwick {

int32_t LogTextLength(const QPlainTextEdit& view) {
  // The document counts the paragraph separator that ends it.
  return view.document()->characterCount() - 1;
}

void LogSelect(QPlainTextEdit& view, int32_t start, int32_t end) {
  QTextCursor cursor = view.textCursor();
  if (start == -1) {
    cursor.clearSelection();
    view.setTextCursor(cursor);
    return;
  }
  const int32_t length = LogTextLength(view);
  const auto place = [length](int32_t position) {
    return position < 0 || position > length ? length : position;
  };
  // A negative position or one past the end means the end: with 10 characters, 0 and -1 select all
  // ten.
  cursor.setPosition(place(start));
  cursor.setPosition(place(end), QTextCursor::KeepAnchor);
  view.setTextCursor(cursor);
  if (start == end) {
    view.ensureCursorVisible();
  }
}

void LogReplaceSelection(QPlainTextEdit& view, const char* text) {
  if (text == nullptr) {
    return;
  }
  QString shown = QString::fromUtf8(text);
  // Pairs go first; otherwise one \r\n would become two line breaks.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QTextCursor cursor = view.textCursor();
  cursor.insertText(shown);
  view.setTextCursor(cursor);
}

void LogRemoveLines(QPlainTextEdit& view, int32_t first, int32_t count) {
  QTextDocument* document = view.document();
  const QTextBlock from = document->findBlockByNumber(first);
  if (count <= 0 || !from.isValid()) {
    return;
  }
  // A cursor of its own: the view's caret keeps its place in the text.
  QTextCursor cursor(document);
  cursor.setPosition(from.position());
  const QTextBlock to = document->findBlockByNumber(first + count);
  if (to.isValid()) {
    cursor.setPosition(to.position(), QTextCursor::KeepAnchor);
  } else {
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  }
  cursor.removeSelectedText();
}

}  // namespace tarnwick
