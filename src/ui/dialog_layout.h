// The one rule by which every backend lays out a resizable dialog's anchored controls.
#pragma once

#include <cstdint>

#include "ui/dialog_template.h"
#include "ui/dialog_units.h"

namespace tarnwick {

struct PixelSize {
  int32_t width = 0;
  int32_t height = 0;
};

// The one rule by which a resizable dialog lays out its controls, for every
// backend: when the client area is larger than the template's, each control
// moves or grows by the extra room as its anchor says; the others keep the
// template's place. `atTemplate` is the control's rectangle and
// `templateClient` the client size at the template's size, both in pixels
// as converted from dialog units. A client smaller than the template's in a
// direction counts as the template's size there, so nothing ever shrinks
// below its template. When a control has both flags of one direction,
// growing wins.
PixelRect AnchoredRect(uint8_t anchor, const PixelRect& atTemplate, PixelSize templateClient,
                       PixelSize client);

// Whether the control moves or grows at all when the dialog is resized.
inline bool IsAnchored(const ControlTemplate& control) {
  return control.anchor != kAnchorNone;
}

}  // namespace tarnwick
