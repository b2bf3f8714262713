// The log pane's requests on the Win32 rich edit control, in UTF-16 characters.
#include "ui/win32/log_control.h"

#include <commctrl.h>
#include <richedit.h>

#include <algorithm>

#include "ui/win32/wide_text.h"

namespace tarnwick {
namespace {

// The code page number by which the rich edit's messages mean UTF-16.
constexpr UINT kUtf16CodePage = 1200;

}  // namespace

int32_t LogTextLength(HWND control) {
  // Characters, not bytes, and a paragraph break as the one it is.
  GETTEXTLENGTHEX query = {};
  query.flags = GTL_NUMCHARS | GTL_PRECISE;
  query.codepage = kUtf16CodePage;
  const LRESULT length =
      SendMessageW(control, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&query), 0);
  return length < 0 ? -1 : static_cast<int32_t>(length);
}

void LogSelect(HWND control, int32_t start, int32_t end) {
  CHARRANGE range = {};
  if (start == -1) {
    range.cpMin = -1;
    range.cpMax = -1;
  } else {
    const int32_t length = LogTextLength(control);
    const auto place = [length](int32_t position) {
      return position < 0 || position > length ? length : position;
    };
    range.cpMin = place(start);
    range.cpMax = place(end);
  }
  SendMessageW(control, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
  if (start != -1 && range.cpMin == range.cpMax) {
    SendMessageW(control, EM_SCROLLCARET, 0, 0);
  }
}

void LogReplaceSelection(HWND control, const char* text) {
  const std::wstring wide = WideFromUtf8(text);
  // Not undoable: the log is no document the operator edits.
  SendMessageW(control, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(wide.c_str()));
}

namespace {

// The position where paragraph `paragraph` (from 0) begins, found by reading
// the text from its start for the breaks (each a lone CR in the control);
// the text's length when it has fewer paragraphs. Positions count wrapped
// lines as the one paragraph they are, which the control's line messages
// do not.
int32_t ParagraphStart(HWND control, int32_t paragraph) {
  const int32_t length = LogTextLength(control);
  int32_t position = 0;
  int32_t found = 0;
  // Read in pieces: the lines that go first are short, the text is long.
  std::wstring piece(4096, L'\0');
  while (found < paragraph && position < length) {
    TEXTRANGEW range = {};
    range.chrg.cpMin = position;
    range.chrg.cpMax = std::min<int32_t>(length, position + static_cast<int32_t>(piece.size()) - 1);
    range.lpstrText = piece.data();
    const LRESULT copied =
        SendMessageW(control, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
    if (copied <= 0) {
      return length;
    }
    for (LRESULT index = 0; index < copied; ++index) {
      if (piece[static_cast<size_t>(index)] == L'\r' && ++found == paragraph) {
        return position + static_cast<int32_t>(index) + 1;
      }
    }
    position += static_cast<int32_t>(copied);
  }
  return found == paragraph ? position : length;
}

}  // namespace

void LogRemoveLines(HWND control, int32_t first, int32_t count) {
  if (first < 0 || count <= 0) {
    return;
  }
  CHARRANGE range = {};
  range.cpMin = ParagraphStart(control, first);
  range.cpMax = ParagraphStart(control, first + count);
  if (range.cpMax <= range.cpMin) {
    return;
  }
  SendMessageW(control, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
  SendMessageW(control, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
}

std::string LogText(HWND control) {
  const int32_t length = LogTextLength(control);
  if (length <= 0) {
    return {};
  }
  // Paragraph breaks come as CR alone: GT_DEFAULT does not widen them.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  GETTEXTEX request = {};
  request.cb = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  request.flags = GT_DEFAULT;
  request.codepage = kUtf16CodePage;
  const LRESULT copied = SendMessageW(control, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&request),
                                      reinterpret_cast<LPARAM>(text.data()));
  text.resize(copied < 0 ? 0 : static_cast<size_t>(copied));
  for (wchar_t& unit : text) {
    if (unit == L'\r') {
      unit = L'\n';
    }
  }
  return Utf8FromWide(text);
}

namespace {

// The subclass's own number among those of the control.
constexpr UINT_PTR kEscapeSubclass = 1;

bool IsEscapeKey(UINT message, WPARAM key) {
  return (message == WM_KEYDOWN || message == WM_KEYUP) ? key == VK_ESCAPE
                                                        : message == WM_CHAR && key == 0x1B;
}

LRESULT CALLBACK EscapeSubclass(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                                UINT_PTR /*id*/, DWORD_PTR /*data*/) {
  switch (message) {
    case WM_GETDLGCODE: {
      // The dialog manager asks before it hands a key over: Esc is not this
      // control's, so the dialog manager makes it the dialog's Cancel.
      const LRESULT code = DefSubclassProc(control, message, wParam, lParam);
      const auto* key = reinterpret_cast<const MSG*>(lParam);
      if (key != nullptr && IsEscapeKey(key->message, key->wParam)) {
        return code & ~static_cast<LRESULT>(DLGC_WANTALLKEYS | DLGC_WANTMESSAGE);
      }
      return code;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
      // Sent to the control straight, past the dialog manager: dropped, as
      // the control would close the dialog with it.
      if (IsEscapeKey(message, wParam)) {
        return 0;
      }
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(control, &EscapeSubclass, kEscapeSubclass);
      break;
    default:
      break;
  }
  return DefSubclassProc(control, message, wParam, lParam);
}

}  // namespace

bool KeepEscapeForTheDialog(HWND control) {
  return SetWindowSubclass(control, &EscapeSubclass, kEscapeSubclass, 0) != FALSE;
}

}  // namespace tarnwick
