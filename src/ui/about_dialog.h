// AboutDialog: the program icon, its name, version, purpose, copyright and licence, and OK.
#pragma once

#include "ui/dialog.h"

namespace tarnwick {

// The About box: the program icon, its name and version, what it is for,
// its copyright and licence, and OK.
class AboutDialog final : public Dialog {
 public:
  explicit AboutDialog(DialogBackend& backend);

 protected:
  bool OnInitDialog() override;
};

}  // namespace tarnwick
