// The program icon for Qt, in its four sizes from the Qt resources.
#include "ui/qt/program_icon.h"

#include "ui/resource_ids.h"

namespace tarnwick {

QIcon ProgramIcon(int32_t id) {
  QIcon icon;
  if (id != res::kProgramIcon) {
    return icon;
  }
  for (const int size : {16, 32, 48, 256}) {
    icon.addFile(QStringLiteral(":/tarnwick/tarnwick-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

}  // namespace tarnwick
