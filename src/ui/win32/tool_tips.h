// ToolTips: the tooltips of a dialog's controls, shown also over disabled ones.
#pragma once

#include "ui/win32/windows_api.h"

#include <string>

namespace tarnwick {

// The tooltips of a dialog's controls, in one tooltip control. A control
// gets two tools with its text: one on the control, and one over its
// rectangle on the dialog, because the pointer's messages over a disabled
// control go to the dialog instead.
class ToolTips {
 public:
  ToolTips() = default;
  ~ToolTips();
  ToolTips(const ToolTips&) = delete;
  ToolTips& operator=(const ToolTips&) = delete;

  // Sets or replaces the text of `control`, a child of `dialog`; an empty
  // text removes its tips. False when the tooltip control cannot be made.
  bool Set(HWND dialog, HWND control, const std::wstring& text);
  // The text that `control` shows; empty for none.
  std::wstring TextOf(HWND dialog, HWND control) const;
  // Moves the tools on the dialog after its controls moved.
  void Place(HWND dialog);
  void Destroy();

 private:
  HWND tips = nullptr;
};

}  // namespace tarnwick
