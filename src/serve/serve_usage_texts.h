// The parts of tarnwick-serve's help that differ between systems: how it is stopped, paths.
#pragma once

namespace tarnwick {

// The help's opening paragraphs, its closing ones (stopping, output, exit
// status), and the help of --set with an example of this system's. Each
// system's file defines them.
extern const char kServeIntroduction[];
extern const char kServeClosing[];
extern const char kServeSetHelp[];

}  // namespace tarnwick
