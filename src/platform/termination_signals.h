// The requests to end the program, taken as something to wait for instead of signal handlers.
#pragma once

#include <span>

namespace tarnwick {

class Event;

// The requests to end the program (interrupt, terminate, and hang-up of its
// terminal), taken as something to wait for instead of handlers that run at
// any moment.
class TerminationSignals {
 public:
  TerminationSignals() = default;
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // Holds both requests back from now on, in this thread and in every thread
  // started afterwards, so call it before any thread starts. False on failure.
  bool Take();
  // Waits up to `milliseconds` (-1: no limit) for a request, for `wake`, or
  // for room to write on one of `roomFor` (descriptors of StandardStream; -1
  // entries are left out): 1 a request came (its name in `name`), 0
  // otherwise, -1 on failure.
  int Wait(const Event& wake, int milliseconds, const char** name,
           std::span<const int> roomFor = {});

 private:
  int handle = -1;  // Linux: the signalfd descriptor; Windows: 1 once taken
};

// Whether the standard output (1) or standard error (2) stream is a terminal.
bool IsTerminal(int stream);

}  // namespace tarnwick
