#pragma once

#include "ui/dialog.h"

namespace tarnwick {

// The About box: the program icon, its name and version, and OK.
class AboutDialog final : public Dialog {
 public:
  explicit AboutDialog(DialogBackend& backend);
};

}  // namespace tarnwick
