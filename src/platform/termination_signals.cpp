// SIGINT, SIGTERM and SIGHUP held back and taken by a wait, on Linux.
#include "platform/termination_signals.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

#include "platform/event.h"

namespace tarnwick {

TerminationSignals::~TerminationSignals() {
  if (handle >= 0) {
    close(handle);
  }
}

// A second call changes nothing. Blocking comes before signalfd because an unblocked signal would
// still take its default action and end the program instead of waiting to be read.
bool TerminationSignals::Take() {
  if (handle >= 0) {
    return true;
  }
  sigset_t requests;
  sigemptyset(&requests);
  sigaddset(&requests, SIGINT);
  sigaddset(&requests, SIGTERM);
  // A closed terminal asks to end too.
  sigaddset(&requests, SIGHUP);
  if (pthread_sigmask(SIG_BLOCK, &requests, nullptr) != 0) {
    return false;
  }
  handle = signalfd(-1, &requests, SFD_CLOEXEC | SFD_NONBLOCK);
  return handle >= 0;
}

int TerminationSignals::Wait(const Event& wake, int milliseconds, const char** name,
                             std::span<const int> roomFor) {
  if (handle < 0) {
    return -1;
  }
  constexpr size_t kMostRoomWaits = 2;
  // The signal descriptor is put in first, so `entries[0]` below is the request whichever others
  // are left out. At most two `roomFor` descriptors fit; later ones are ignored.
  pollfd entries[2 + kMostRoomWaits] = {};
  nfds_t count = 0;
  entries[count++] = {handle, POLLIN, 0};
  if (wake.IsOpen()) {
    entries[count++] = {wake.Descriptor(), POLLIN, 0};
  }
  for (size_t index = 0; index < roomFor.size() && index < kMostRoomWaits; ++index) {
    if (roomFor[index] >= 0) {
      entries[count++] = {roomFor[index], POLLOUT, 0};
    }
  }
  const int ready = poll(entries, count, milliseconds);
  if (ready < 0) {
    return errno == EINTR ? 0 : -1;
  }
  // Time-out, `wake` and room to write all end here with 0, so the caller checks for itself which
  // it was.
  if ((entries[0].revents & POLLIN) == 0) {
    return 0;
  }
  signalfd_siginfo received{};
  // Takes one signal; another kind still pending is left for the next Wait. The descriptor does
  // not block, so a signal already taken elsewhere gives 0 here.
  if (read(handle, &received, sizeof received) != sizeof received) {
    return 0;
  }
  if (name != nullptr) {
    *name = received.ssi_signo == SIGINT   ? "SIGINT"
            : received.ssi_signo == SIGHUP ? "SIGHUP"
                                           : "SIGTERM";
  }
  return 1;
}

bool IsTerminal(int stream) {
  return isatty(stream) == 1;
}

}  // namespace tarnwick
