// The Qt backend's widgets made from template controls, and the dialog font's base units.
#pragma once

#include <QFont>

#include "ui/dialog_template.h"
#include "ui/dialog_units.h"

class QWidget;

namespace tarnwick {

// The dialog font of a template, and its base units.
QFont DialogFont(const DialogTemplate& dialog);
DialogBaseUnits MeasureBaseUnits(const QFont& font);

// Builds the widget for one control of a template as a child of `parent`,
// placed and sized from its dialog units, with its caption, styles and
// initial state. Never null; an unknown kind gives a plain label.
QWidget* CreateControl(const ControlTemplate& control, QWidget& parent, DialogBaseUnits units);

// The object name of a control's widget: "id" and the control's id.
QString ControlObjectName(int32_t id);

}  // namespace tarnwick
