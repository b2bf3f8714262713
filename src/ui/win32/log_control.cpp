#include "ui/win32/log_control.h"

#include <richedit.h>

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

}  // namespace tarnwick
