// Event: a manual-reset event that threads wait on, alone or beside a socket.
#pragma once

#include <chrono>
#include <cstdint>

namespace tarnwick {

// A manual-reset event: once signalled it stays signalled until reset, and
// every wait returns while it is.
class Event {
 public:
  Event() = default;
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  // Creates the event, not signalled; false on failure.
  bool Create();
  bool IsOpen() const { return handle >= 0; }
  bool Reset();
  bool Signal();
  // Waits without a time-out until the event is signalled; false on failure.
  bool Wait();
  // Waits up to `milliseconds`: 1 signalled, 0 timed out, -1 failure.
  int WaitFor(int milliseconds);
  // Waits until `deadline`, to the system's timer precision rather than whole
  // milliseconds: 1 signalled, 0 the deadline passed, -1 failure. A pause aimed
  // at a deadline lets the next one start from where this one should have
  // ended, so overshoots do not add up.
  int WaitUntil(std::chrono::steady_clock::time_point deadline);
  void Close();

  // The system's handle, as a library that signals the event takes it; on
  // Linux an eventfd descriptor, signalled by adding 1 to its counter; on
  // Windows a manual-reset event object, signalled by SetEvent.
  void* NativeHandle() const;
  // The descriptor behind the event, for waits of the platform layer that
  // take it together with others; -1 when not created.
  int Descriptor() const { return static_cast<int>(handle); }
  // The system's error number of the last failed Create.
  int LastError() const { return lastError; }

 private:
  intptr_t handle = -1;  // a descriptor, or a HANDLE's value
  int lastError = 0;
};

// Whether Event::WaitUntil keeps deadlines to well under a millisecond, so
// that blocks spaced a fraction of a millisecond apart go out on time: true
// on Linux; on Windows a wait counts whole milliseconds of the system's
// timer (15.6 ms unless a program asks for less).
bool PausesKeepSubMillisecondDeadlines();

}  // namespace tarnwick
