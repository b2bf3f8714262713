// The Qt icon of a resource id of the program.
#pragma once

#include <QIcon>
#include <cstdint>

namespace tarnwick {

// An icon of the program's resources by id; a null icon for an unknown id.
QIcon ProgramIcon(int32_t id);

}  // namespace tarnwick
