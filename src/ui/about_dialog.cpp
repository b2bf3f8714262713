// The About box's start: its version line filled from the program's identity.
#include "ui/about_dialog.h"

#include <string>

#include "control/program_identity.h"
#include "ui/resource_ids.h"

namespace tarnwick {

AboutDialog::AboutDialog(DialogBackend& dialogBackend) : Dialog(dialogBackend, res::kAboutDialog) {}

bool AboutDialog::OnInitDialog() {
  // The template's lines are fixed text; the version comes from the one
  // place that --version reads too.
  const std::string version = std::string("Version ") + kProductVersion;
  Backend().SetText(res::kIdAboutVersion, version.c_str());
  return Dialog::OnInitDialog();
}

}  // namespace tarnwick
