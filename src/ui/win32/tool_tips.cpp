// A dialog's tooltips in one tooltip control, with a second tool for each disabled control.
#include "ui/win32/tool_tips.h"

#include <commctrl.h>

namespace tarnwick {
namespace {

constexpr LPARAM kUnlimitedTipWidth = 32767;
// Tips appear and go at once: a fading tip is a layered window, which shows
// black where the display has no compositor (X without one, under Wine).
constexpr DWORD kNoFading = TTS_NOANIMATE | TTS_NOFADE;

// The control itself.
TOOLINFOW ControlTool(HWND dialog, HWND control) {
  TOOLINFOW tool = {};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = dialog;
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  return tool;
}

// The control's rectangle on the dialog, by its id.
TOOLINFOW AreaTool(HWND dialog, HWND control) {
  TOOLINFOW tool = {};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_SUBCLASS;
  tool.hwnd = dialog;
  tool.uId = static_cast<UINT_PTR>(GetDlgCtrlID(control));
  GetWindowRect(control, &tool.rect);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&tool.rect), 2);
  return tool;
}

}  // namespace

ToolTips::~ToolTips() {
  Destroy();
}

bool ToolTips::Set(HWND dialog, HWND control, const std::wstring& text) {
  if (tips == nullptr) {
    tips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                           WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX | kNoFading, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dialog, nullptr, nullptr,
                           nullptr);
    if (tips == nullptr) {
      return false;
    }
    // A width limit makes the tooltip break lines at "\n"; this one is never
    // reached, so no line is wrapped otherwise.
    SendMessageW(tips, TTM_SETMAXTIPWIDTH, 0, kUnlimitedTipWidth);
  }
  for (TOOLINFOW tool : {ControlTool(dialog, control), AreaTool(dialog, control)}) {
    SendMessageW(tips, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    if (text.empty()) {
      continue;
    }
    tool.lpszText = const_cast<wchar_t*>(text.c_str());
    if (SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)) == FALSE) {
      return false;
    }
  }
  return true;
}

std::wstring ToolTips::TextOf(HWND dialog, HWND control) const {
  if (tips == nullptr) {
    return {};
  }
  // The text comes back into a buffer of the tooltip's own size limit.
  wchar_t text[1024] = {};
  TOOLINFOW tool = ControlTool(dialog, control);
  tool.lpszText = text;
  SendMessageW(tips, TTM_GETTEXTW, sizeof text / sizeof text[0], reinterpret_cast<LPARAM>(&tool));
  return text;
}

void ToolTips::Place(HWND dialog) {
  if (tips == nullptr) {
    return;
  }
  const int count = static_cast<int>(SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    TOOLINFOW tool = {};
    tool.cbSize = sizeof tool;
    if (SendMessageW(tips, TTM_ENUMTOOLSW, i, reinterpret_cast<LPARAM>(&tool)) == FALSE ||
        (tool.uFlags & TTF_IDISHWND) != 0) {
      continue;
    }
    HWND control = GetDlgItem(dialog, static_cast<int>(tool.uId));
    if (control != nullptr) {
      const TOOLINFOW moved = AreaTool(dialog, control);
      tool.rect = moved.rect;
      SendMessageW(tips, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
    }
  }
}

void ToolTips::Destroy() {
  if (tips != nullptr) {
    DestroyWindow(tips);
    tips = nullptr;
  }
}

}  // namespace tarnwick
