// DialogTemplateImage: a dialog template built in memory for the Win32 dialog manager.
#pragma once

#include "ui/win32/windows_api.h"

#include <cstdint>
#include <vector>

#include "ui/dialog_template.h"

namespace tarnwick {

// The window class and styles that a control of a template becomes.
struct NativeControl {
  // A predefined class by its atom (button, edit, static, scroll bar, combo
  // box), else 0 and `className` names a common control's class.
  uint16_t classAtom = 0;
  const wchar_t* className = nullptr;
  DWORD style = 0;
  DWORD extendedStyle = 0;
};

NativeControl NativeControlOf(const ControlTemplate& control);
DWORD NativeDialogStyle(uint32_t style);
DWORD NativeDialogExtendedStyle(uint32_t style);

// A dialog template as the dialog manager reads it from a resource
// (DLGTEMPLATEEX and its items), built in memory from the template's data:
// positions and sizes stay in dialog units, the font is the template's. The
// window is not visible when it is created.
class DialogTemplateImage {
 public:
  explicit DialogTemplateImage(const DialogTemplate& dialog);

  const DLGTEMPLATE* Data() const { return reinterpret_cast<const DLGTEMPLATE*>(words.data()); }

 private:
  void Word(uint16_t value);
  void DoubleWord(uint32_t value);
  // A zero-ended UTF-16 text.
  void Text(const char* text);
  void Text(const wchar_t* text);
  // An ordinal: 0xFFFF and the number.
  void Ordinal(uint16_t value);
  void AlignToDoubleWord();

  // In 16-bit words, which every field of the format is made of.
  std::vector<uint16_t> words;
};

}  // namespace tarnwick
