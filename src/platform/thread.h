// Thread: a joinable thread whose start reports failure with false.
#pragma once

#include <cstdint>

namespace tarnwick {

// A joinable thread at normal priority with the default stack size.
// Start reports a failure to create the thread with false instead of throwing.
class Thread {
 public:
  using Entry = void (*)(void* argument);

  Thread() = default;
  ~Thread();  // joins a thread that is still joinable
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  bool Start(Entry entry, void* argument);
  bool Joinable() const { return started; }
  // Waits for the thread to end; true at once when none was started.
  void Join();

 private:
  uintptr_t handle = 0;  // a pthread_t, or a HANDLE's value
  bool started = false;
};

}  // namespace tarnwick
