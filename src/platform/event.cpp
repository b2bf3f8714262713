// The manual-reset event on Linux, over an eventfd descriptor.
#include "platform/event.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

namespace tarnwick {

Event::~Event() {
  Close();
}

bool Event::Create() {
  Close();
  // Non-blocking, so that a reset never waits for a counter that is 0.
  handle = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (handle < 0) {
    lastError = errno;
    return false;
  }
  // A library that is handed the descriptor as a pointer takes 0 for "no
  // event": descriptor 0 (free when standard input is closed) is moved up.
  if (handle == 0) {
    const int moved = fcntl(handle, F_DUPFD_CLOEXEC, 1);
    close(handle);
    handle = moved;
    if (handle < 0) {
      lastError = errno;
      return false;
    }
  }
  return true;
}

bool Event::Reset() {
  if (handle < 0) {
    return false;
  }
  uint64_t count;
  if (read(handle, &count, sizeof count) == sizeof count) {
    return true;
  }
  return errno == EAGAIN;
}

bool Event::Signal() {
  if (handle < 0) {
    return false;
  }
  const uint64_t one = 1;
  return write(handle, &one, sizeof one) == sizeof one;
}

namespace {

// After a wait saw the event readable: 1 signalled, 0 reset in the meantime
// (wait again), -1 on failure. The counter is taken and put back, so the
// event stays signalled until reset; taking it also orders what the
// signalling thread wrote before it signalled ahead of what this thread
// reads next.
int TakeSignal(int descriptor) {
  uint64_t count;
  if (read(descriptor, &count, sizeof count) != sizeof count) {
    return errno == EAGAIN ? 0 : -1;
  }
  return write(descriptor, &count, sizeof count) == sizeof count ? 1 : -1;
}

}  // namespace

int Event::WaitFor(int milliseconds) {
  if (handle < 0) {
    return -1;
  }
  pollfd readable{static_cast<int>(handle), POLLIN, 0};
  for (;;) {
    const int ready = poll(&readable, 1, milliseconds);
    if (ready == 0) {
      return 0;
    }
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      return -1;
    }
    const int taken = TakeSignal(static_cast<int>(handle));
    if (taken != 0) {
      return taken;
    }
  }
}

int Event::WaitUntil(std::chrono::steady_clock::time_point deadline) {
  if (handle < 0) {
    return -1;
  }
  pollfd readable{static_cast<int>(handle), POLLIN, 0};
  for (;;) {
    // steady_clock is CLOCK_MONOTONIC here, so the time left is the
    // deadline's distance on the clock ppoll counts with.
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) {
      return 0;
    }
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec timeout{static_cast<time_t>(nanoseconds / 1000000000),
                           static_cast<long>(nanoseconds % 1000000000)};
    const int ready = ppoll(&readable, 1, &timeout, nullptr);
    if (ready == 0) {
      continue;  // the loop's check ends a wait that reached its deadline
    }
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      return -1;
    }
    const int taken = TakeSignal(static_cast<int>(handle));
    if (taken != 0) {
      return taken;
    }
  }
}

bool Event::Wait() {
  return WaitFor(-1) == 1;
}

void Event::Close() {
  if (handle >= 0) {
    close(handle);
    handle = -1;
  }
}

void* Event::NativeHandle() const {
  return reinterpret_cast<void*>(handle);
}

bool PausesKeepSubMillisecondDeadlines() {
  return true;
}

}  // namespace tarnwick
