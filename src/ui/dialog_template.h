// A dialog described as data, as a resource template describes it: controls, styles, dialog units.
#pragma once

#include <cstdint>
#include <span>

namespace tarnwick {

// A dialog described as data, the way a resource template describes it:
// controls in tab order, positions and sizes in dialog units. A backend
// builds its widgets from it; nothing else in the dialog layer depends on
// how they are built.

enum class ControlKind : uint8_t {
  Label,     // static text
  GroupBox,  // a frame with a title
  Icon,      // static icon; `resource` names it
  PushButton,
  CheckBox,
  RadioButton,
  Edit,          // single-line edit
  RichEdit,      // the log pane
  IpAddress,     // four address fields
  ScrollBar,     // vertical: its two arrows make a spin control
  DropDownList,  // a list that drops down, no edit field
};

// Controls without an id of their own (labels, group boxes, icons).
inline constexpr int32_t kIdStatic = -1;
// The dialog's OK and Cancel commands (Enter and Escape); a template gives
// its OK button this id.
inline constexpr int32_t kIdOk = 1;
inline constexpr int32_t kIdCancel = 2;

// Control styles.
enum ControlStyle : uint32_t {
  kStyleNone = 0,
  kStyleDisabled = 1u << 0,
  kStyleHidden = 1u << 1,
  kStyleGroup = 1u << 2,    // starts a group (of radio buttons, say)
  kStyleTabStop = 1u << 3,  // reached with the Tab key
  kStyleBorder = 1u << 4,
  kStyleNumber = 1u << 5,  // edit: digits only
  kStyleReadOnly = 1u << 6,
  kStyleMultiline = 1u << 7,
  kStyleVScroll = 1u << 8,
  kStyleAutoVScroll = 1u << 9,
  kStyleAuto = 1u << 10,     // check box or radio button that checks itself
  kStyleDefault = 1u << 11,  // the default push button (Enter)
  kStyleSunken = 1u << 12,   // label: a sunken frame, one line (a status line)
};

// How a control follows a resizable dialog that is made larger than its
// template; see dialog_layout.h. At the template's size every control sits
// where the template puts it.
enum ControlAnchor : uint8_t {
  kAnchorNone = 0,                // keeps its place and size
  kAnchorGrowWidth = 1u << 0,     // its right edge keeps its distance to the window's
  kAnchorGrowHeight = 1u << 1,    // its bottom edge keeps its distance to the window's
  kAnchorFollowRight = 1u << 2,   // moves right with the window's right edge, same width
  kAnchorFollowBottom = 1u << 3,  // moves down with the window's bottom edge, same height
};

// Dialog styles.
enum DialogStyle : uint32_t {
  kDialogNone = 0,
  kDialogCaption = 1u << 0,
  kDialogSysMenu = 1u << 1,
  kDialogMinimizeBox = 1u << 2,
  kDialogModalFrame = 1u << 3,
  kDialogAppWindow = 1u << 4,  // a taskbar button of its own
  // A sizing frame: the operator may make the window larger, never smaller
  // than the template; the anchored controls follow.
  kDialogResizable = 1u << 5,
};

struct ControlTemplate {
  int32_t id;
  ControlKind kind;
  const char* caption;
  int16_t x;
  int16_t y;
  int16_t width;
  int16_t height;
  uint32_t style;
  int32_t resource;  // the icon of an Icon control, else 0
  // ControlAnchor flags; only a resizable dialog's controls move.
  uint8_t anchor = kAnchorNone;
};

struct DialogTemplate {
  int32_t id;
  const char* caption;
  int16_t width;
  int16_t height;
  const char* fontName;
  int32_t fontPoints;
  uint32_t style;
  std::span<const ControlTemplate> controls;
};

// The program's dialog templates by id; none for an unknown id. Defined with
// the templates, in res/.
const DialogTemplate* FindDialogTemplate(int32_t id);

// The program's string resources by id; none for an unknown id.
const char* FindStringResource(int32_t id);

}  // namespace tarnwick
