// Builds the Qt widget of each kind of template control, placed from its dialog units.
#include "ui/qt/control_factory.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <algorithm>

#include "ui/qt/ip_address_edit.h"
#include "ui/qt/program_icon.h"

namespace tarnwick {
namespace {

bool Has(const ControlTemplate& control, uint32_t style) {
  return (control.style & style) != 0;
}

QWidget* CreateEdit(const ControlTemplate& control, QWidget& parent) {
  auto* edit = new QLineEdit(&parent);
  edit->setFrame(Has(control, kStyleBorder));
  edit->setReadOnly(Has(control, kStyleReadOnly));
  if (Has(control, kStyleNumber)) {
    // Typing takes digits only; text set by the program is not checked.
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
  }
  return edit;
}

QWidget* CreateRichEdit(const ControlTemplate& control, QWidget& parent) {
  auto* view = new QPlainTextEdit(&parent);
  view->setReadOnly(Has(control, kStyleReadOnly));
  if (Has(control, kStyleReadOnly)) {
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Nothing can be typed here: a blinking caret would only suggest it.
    // The keys still select and copy.
    view->setCursorWidth(0);
  }
  view->setFrameShape(Has(control, kStyleBorder) ? QFrame::StyledPanel : QFrame::NoFrame);
  // Without a horizontal scroll bar the lines wrap.
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view->setVerticalScrollBarPolicy(Has(control, kStyleVScroll) ? Qt::ScrollBarAsNeeded
                                                               : Qt::ScrollBarAlwaysOff);
  view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  view->setUndoRedoEnabled(false);
  return view;
}

QWidget* CreateScrollBar(QWidget& parent) {
  auto* bar = new QScrollBar(Qt::Vertical, &parent);
  // A spin control: only its arrows matter. The thumb stays in the middle so
  // that both arrows always answer.
  bar->setRange(0, 2);
  bar->setPageStep(1);
  bar->setValue(1);
  return bar;
}

QWidget* CreateIcon(const ControlTemplate& control, QWidget& parent, const PixelRect& rect) {
  auto* label = new QLabel(&parent);
  const int side = std::min(rect.width, rect.height);
  label->setPixmap(ProgramIcon(control.resource).pixmap(side, side));
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

QWidget* CreateWidget(const ControlTemplate& control, QWidget& parent, const PixelRect& rect) {
  const QString caption = QString::fromUtf8(control.caption);
  switch (control.kind) {
    case ControlKind::GroupBox:
      return new QGroupBox(caption, &parent);
    case ControlKind::Icon:
      return CreateIcon(control, parent, rect);
    case ControlKind::PushButton: {
      auto* button = new QPushButton(caption, &parent);
      // Only the template's default button answers Enter from elsewhere; a
      // dialog would otherwise make its first button the default.
      button->setAutoDefault(Has(control, kStyleDefault));
      button->setDefault(Has(control, kStyleDefault));
      return button;
    }
    case ControlKind::CheckBox:
      return new QCheckBox(caption, &parent);
    case ControlKind::RadioButton: {
      auto* radio = new QRadioButton(caption, &parent);
      // The backend keeps each group exclusive.
      radio->setAutoExclusive(false);
      return radio;
    }
    case ControlKind::Edit:
      return CreateEdit(control, parent);
    case ControlKind::RichEdit:
      return CreateRichEdit(control, parent);
    case ControlKind::IpAddress:
      return new IpAddressEdit(&parent);
    case ControlKind::ScrollBar:
      return CreateScrollBar(parent);
    case ControlKind::DropDownList:
      return new QComboBox(&parent);
    case ControlKind::Label:
      break;
  }
  auto* label = new QLabel(caption, &parent);
  if (Has(control, kStyleSunken)) {
    // A status line: one line in a sunken panel, cut at its end if too long.
    label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setIndent(label->fontMetrics().averageCharWidth() / 2);
    return label;
  }
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setWordWrap(true);
  return label;
}

// Labels, group boxes and icons take no clicks, like their native kind:
// a click on them reaches what lies below.
bool IsDecoration(ControlKind kind) {
  return kind == ControlKind::Label || kind == ControlKind::GroupBox || kind == ControlKind::Icon;
}

}  // namespace

QFont DialogFont(const DialogTemplate& dialog) {
  QFont font;
  // The template's face where it exists, else a sans-serif face of the system.
  font.setFamilies({QString::fromUtf8(dialog.fontName), QStringLiteral("Tahoma"),
                    QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(dialog.fontPoints);
  return font;
}

DialogBaseUnits MeasureBaseUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  return BaseUnitsFromFont(metrics.horizontalAdvance(QString::fromLatin1(kAverageWidthLetters)),
                           metrics.height());
}

QWidget* CreateControl(const ControlTemplate& control, QWidget& parent, DialogBaseUnits units) {
  const PixelRect rect =
      DialogRectToPixels(control.x, control.y, control.width, control.height, units);
  QWidget* widget = CreateWidget(control, parent, rect);
  int height = rect.height;
  if (control.kind == ControlKind::DropDownList) {
    // The template's height includes the list that drops down.
    height = std::min(height, widget->sizeHint().height());
  }
  widget->setGeometry(rect.x, rect.y, rect.width, height);
  if (control.id >= 0) {
    widget->setObjectName(ControlObjectName(control.id));
  }
  if (IsDecoration(control.kind)) {
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    widget->setFocusPolicy(Qt::NoFocus);
  } else if (control.kind == ControlKind::ScrollBar) {
    widget->setFocusPolicy(Qt::NoFocus);
  } else if (!Has(control, kStyleTabStop)) {
    widget->setFocusPolicy(Qt::ClickFocus);
  }
  widget->setEnabled(!Has(control, kStyleDisabled));
  widget->setVisible(!Has(control, kStyleHidden));
  return widget;
}

QString ControlObjectName(int32_t id) {
  return QStringLiteral("id%1").arg(id);
}

}  // namespace tarnwick
