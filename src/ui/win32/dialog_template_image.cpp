// Builds an extended dialog template in memory, as the dialog manager reads one.
#include "ui/win32/dialog_template_image.h"

#include <commctrl.h>
#include <richedit.h>

#include "ui/win32/wide_text.h"

namespace tarnwick {
namespace {

// The predefined classes' atoms in a dialog template.
constexpr uint16_t kButtonAtom = 0x0080;
constexpr uint16_t kEditAtom = 0x0081;
constexpr uint16_t kStaticAtom = 0x0082;
constexpr uint16_t kScrollBarAtom = 0x0084;
constexpr uint16_t kComboBoxAtom = 0x0085;

// The extended template's version and its mark.
constexpr uint16_t kTemplateVersion = 1;
// Stands where an older template has the high half of its style, which tells the two forms apart.
constexpr uint16_t kExtendedMark = 0xFFFF;

// For controls only: WS_GROUP and WS_TABSTOP share their bits with WS_MINIMIZEBOX and
// WS_MAXIMIZEBOX, so a dialog's style is built in NativeDialogStyle.
DWORD CommonStyle(uint32_t style) {
  DWORD native = WS_CHILD;
  if ((style & kStyleHidden) == 0) {
    native |= WS_VISIBLE;
  }
  if ((style & kStyleDisabled) != 0) {
    native |= WS_DISABLED;
  }
  if ((style & kStyleGroup) != 0) {
    native |= WS_GROUP;
  }
  if ((style & kStyleTabStop) != 0) {
    native |= WS_TABSTOP;
  }
  if ((style & kStyleVScroll) != 0) {
    native |= WS_VSCROLL;
  }
  return native;
}

}  // namespace

// Each kind sets either classAtom or className, not both; the constructor takes a zero atom as the
// sign to write the name.
NativeControl NativeControlOf(const ControlTemplate& control) {
  const uint32_t style = control.style;
  const bool automatic = (style & kStyleAuto) != 0;
  NativeControl native;
  native.style = CommonStyle(style);
  // Edits get the sunken edge that a resource compiler gives a bordered edit.
  const DWORD editBorder = (style & kStyleBorder) != 0 ? WS_EX_CLIENTEDGE : 0;
  switch (control.kind) {
    case ControlKind::Label:
      native.classAtom = kStaticAtom;
      // A status line: one line in a sunken frame, centred on it and cut
      // short with an ellipsis when too long.
      native.style |= (style & kStyleSunken) != 0
                          ? SS_LEFTNOWORDWRAP | SS_SUNKEN | SS_CENTERIMAGE | SS_ENDELLIPSIS
                          : SS_LEFT;
      break;
    case ControlKind::GroupBox:
      native.classAtom = kButtonAtom;
      native.style |= BS_GROUPBOX;
      break;
    case ControlKind::Icon:
      native.classAtom = kStaticAtom;
      native.style |= SS_ICON;
      break;
    case ControlKind::PushButton:
      native.classAtom = kButtonAtom;
      native.style |= (style & kStyleDefault) != 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
      break;
    case ControlKind::CheckBox:
      native.classAtom = kButtonAtom;
      // Button types are numbers, not separate bits: BS_CHECKBOX is 2 and BS_AUTOCHECKBOX is 3, so
      // just one may be or-ed in.
      native.style |= automatic ? BS_AUTOCHECKBOX : BS_CHECKBOX;
      break;
    case ControlKind::RadioButton:
      native.classAtom = kButtonAtom;
      native.style |= automatic ? BS_AUTORADIOBUTTON : BS_RADIOBUTTON;
      break;
    case ControlKind::Edit:
      native.classAtom = kEditAtom;
      native.style |= ES_LEFT | ES_AUTOHSCROLL;
      if ((style & kStyleNumber) != 0) {
        native.style |= ES_NUMBER;
      }
      if ((style & kStyleReadOnly) != 0) {
        native.style |= ES_READONLY;
      }
      native.extendedStyle = editBorder;
      break;
    case ControlKind::RichEdit:
      // This class and the IP address class come from libraries that must have registered them
      // before the dialog is created, or its creation fails.
      native.className = RICHEDIT_CLASSW;
      if ((style & kStyleMultiline) != 0) {
        native.style |= ES_MULTILINE;
      }
      if ((style & kStyleAutoVScroll) != 0) {
        native.style |= ES_AUTOVSCROLL;
      }
      if ((style & kStyleReadOnly) != 0) {
        native.style |= ES_READONLY;
      }
      native.extendedStyle = editBorder;
      break;
    case ControlKind::IpAddress:
      native.className = WC_IPADDRESSW;
      break;
    case ControlKind::ScrollBar:
      native.classAtom = kScrollBarAtom;
      native.style |= SBS_VERT;
      break;
    case ControlKind::DropDownList:
      native.classAtom = kComboBoxAtom;
      native.style |= CBS_DROPDOWNLIST;
      break;
  }
  return native;
}

DWORD NativeDialogStyle(uint32_t style) {
  // DS_SETFONT announces the font fields that the constructor writes after the caption. WS_VISIBLE
  // is left out, so a modeless dialog stays hidden until it is shown.
  DWORD native = WS_POPUP | DS_SETFONT;
  if ((style & kDialogCaption) != 0) {
    native |= WS_CAPTION;
  }
  if ((style & kDialogSysMenu) != 0) {
    native |= WS_SYSMENU;
  }
  if ((style & kDialogMinimizeBox) != 0) {
    native |= WS_MINIMIZEBOX;
  }
  if ((style & kDialogModalFrame) != 0) {
    native |= DS_MODALFRAME;
  }
  // A sizing frame, and the maximise box that goes with one.
  if ((style & kDialogResizable) != 0) {
    native |= WS_THICKFRAME | WS_MAXIMIZEBOX;
  }
  return native;
}

DWORD NativeDialogExtendedStyle(uint32_t style) {
  return (style & kDialogAppWindow) != 0 ? WS_EX_APPWINDOW : 0;
}

DialogTemplateImage::DialogTemplateImage(const DialogTemplate& dialog) {
  Word(kTemplateVersion);
  Word(kExtendedMark);
  DoubleWord(0);  // help id
  DoubleWord(NativeDialogExtendedStyle(dialog.style));
  DoubleWord(NativeDialogStyle(dialog.style));
  Word(static_cast<uint16_t>(dialog.controls.size()));
  Word(0);  // x and y: the dialog manager places the window
  Word(0);
  Word(static_cast<uint16_t>(dialog.width));
  Word(static_cast<uint16_t>(dialog.height));
  Word(0);  // no menu
  Word(0);  // the dialog class
  Text(dialog.caption);
  Word(static_cast<uint16_t>(dialog.fontPoints));
  Word(FW_NORMAL);
  // DEFAULT_CHARSET is 1, so the word is 0x0100: low byte first, that is italic 0, then character
  // set 1.
  Word(DEFAULT_CHARSET << 8);  // not italic, then the character set
  Text(dialog.fontName);

  for (const ControlTemplate& control : dialog.controls) {
    const NativeControl native = NativeControlOf(control);
    AlignToDoubleWord();
    DoubleWord(0);  // help id
    DoubleWord(native.extendedStyle);
    DoubleWord(native.style);
    Word(static_cast<uint16_t>(control.x));
    Word(static_cast<uint16_t>(control.y));
    Word(static_cast<uint16_t>(control.width));
    Word(static_cast<uint16_t>(control.height));
    // Controls without an id of their own get the dialog manager's "none".
    DoubleWord(control.id >= 0 ? static_cast<uint32_t>(control.id) : 0xFFFFFFFFu);
    if (native.classAtom != 0) {
      Ordinal(native.classAtom);
    } else {
      Text(native.className);
    }
    // An icon's title is a resource number instead of a string: id 135 is written as 0xFFFF,
    // 0x0087.
    if (control.kind == ControlKind::Icon) {
      Ordinal(static_cast<uint16_t>(control.resource));
    } else {
      Text(control.caption);
    }
    Word(0);  // no creation data
  }
}

void DialogTemplateImage::Word(uint16_t value) {
  words.push_back(value);
}

void DialogTemplateImage::DoubleWord(uint32_t value) {
  // The low half goes first, as in little-endian memory: 0x00010002 becomes the words 0x0002 and
  // 0x0001.
  Word(static_cast<uint16_t>(value & 0xFFFF));
  Word(static_cast<uint16_t>(value >> 16));
}

void DialogTemplateImage::Text(const char* text) {
  Text(WideFromUtf8(text).c_str());
}

void DialogTemplateImage::Text(const wchar_t* text) {
  // A surrogate pair takes two words. An empty text is just the closing zero, which the reader
  // needs to find the next field.
  for (const wchar_t* unit = text; *unit != L'\0'; ++unit) {
    Word(static_cast<uint16_t>(*unit));
  }
  Word(0);
}

void DialogTemplateImage::Ordinal(uint16_t value) {
  Word(0xFFFF);
  Word(value);
}

void DialogTemplateImage::AlignToDoubleWord() {
  // After 27 words (54 bytes) one zero word moves the next item to byte 56. The count runs from
  // the start of `words`, so that buffer has to be double-word aligned itself.
  if (words.size() % 2 != 0) {
    Word(0);
  }
}

}  // namespace tarnwick
