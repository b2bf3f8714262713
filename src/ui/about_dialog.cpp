#include "ui/about_dialog.h"

#include "ui/resource_ids.h"

namespace tarnwick {

AboutDialog::AboutDialog(DialogBackend& dialogBackend) : Dialog(dialogBackend, res::kAboutDialog) {}

}  // namespace tarnwick
