// The window program's Qt application: its name, version and icon, or none without a display.
#pragma once

#include <QApplication>
#include <memory>

namespace tarnwick {

// The Qt application of the window program, named "Tarnwick" 1.0.0.0 with the
// program icon. Null, with a plain message on standard error, when there is
// no display to open the window on.
std::unique_ptr<QApplication> CreateApplication(int& argc, char** argv);

}  // namespace tarnwick
