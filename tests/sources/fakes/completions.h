// Commands that a fake drive ends later on threads of their own, and the wait for those threads.
#pragma once

#include <functional>

namespace tarnwick::test {

// Runs `work` on a thread of its own, as a drive that ends a command later.
void CompleteLater(std::function<void()> work);

// Waits until no such thread runs the library's code any more. `unloading`:
// the library is being unloaded, under the system's loader lock on Windows,
// where no thread may be joined.
void EndCompletions(bool unloading);

}  // namespace tarnwick::test
