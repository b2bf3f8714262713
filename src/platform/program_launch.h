// Launching a program in its folder with one parameter, without waiting for it.
#pragma once

namespace tarnwick {

// How a launch went.
enum class LaunchResult {
  Started,          // the program runs on its own
  Failed,           // the system could not start it
  NoWindowsRunner,  // a Windows program, and nothing here can run one
};

// Starts the program `file` of the folder `directory`, in that folder as its
// working folder, with `parameter` as its only argument, and returns without
// waiting for it. The program is reaped when it ends, never left a zombie,
// and it inherits no descriptor but the standard streams.
//
// A Windows program (its file begins with "MZ") runs natively where the
// system runs those, and elsewhere as "wine file parameter" through the
// "wine" found on the PATH; NoWindowsRunner when there is none.
LaunchResult LaunchProgram(const char* directory, const char* file, const char* parameter);

}  // namespace tarnwick
