// The log pane's requests on the RichEdit20W control, texts crossing as UTF-8.
#pragma once

#include "ui/win32/windows_api.h"

#include <cstdint>
#include <string>

namespace tarnwick {

// The log pane's rich edit control (RichEdit20W). Its positions count a line
// break as one character, as the rich edit keeps it; texts cross as UTF-8.

// The length of the text in characters; -1 when the control does not answer.
int32_t LogTextLength(HWND control);
// Positions beyond the text mean its end; (-1, any) removes the selection;
// an empty range puts the caret there and scrolls it into view.
void LogSelect(HWND control, int32_t start, int32_t end);
// Replaces the selection, also in a read-only control.
void LogReplaceSelection(HWND control, const char* text);
// Removes the paragraphs [first, first + count), each with its break.
void LogRemoveLines(HWND control, int32_t first, int32_t count);
// The whole text with LF line ends, as the program writes its texts.
std::string LogText(HWND control);

// Keeps Esc in a multiline text control of a dialog from closing the dialog:
// such a control posts WM_CLOSE to its parent on Esc, where Esc is meant to
// be the dialog's Cancel. Esc goes to the dialog manager instead, which makes
// it the dialog's IDCANCEL command. False when the control cannot be
// subclassed.
bool KeepEscapeForTheDialog(HWND control);

}  // namespace tarnwick
