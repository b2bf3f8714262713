// Running a test body inside a user and network namespace of its own, in a forked child.
#include "support/network_namespace.h"

#include <gtest/gtest.h>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tarnwick::test {
namespace {

// Exit statuses of the child for what it could not set up.
constexpr int kNoNamespace = 120;
// Both setup statuses stay clear of 0 and 1, with which the child reports the body's own result,
// so the parent can tell a refused setup from a failed check.
constexpr int kNoLoopback = 121;

// Brings `lo` up in the current network namespace; false on failure.
bool BringLoopbackUp() {
  // The socket carries no traffic: the interface ioctls need a descriptor, and a socket belongs to
  // the namespace it was made in, so it must be opened after unshare.
  const int control = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (control < 0) {
    return false;
  }
  ifreq request;
  std::memset(&request, 0, sizeof request);
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  // The flags are read first so that the write adds to those already set instead of replacing
  // them.
  bool up = ioctl(control, SIOCGIFFLAGS, &request) == 0;
  if (up) {
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
    up = ioctl(control, SIOCSIFFLAGS, &request) == 0;
  }
  close(control);
  return up;
}

}  // namespace

// The work happens in a forked child because unshare changes the process that calls it, and the
// test process must keep its own namespaces. Failures recorded in the child stay in its memory:
// only its exit status and its output reach the parent. `why` is written for each result but
// Passed.
NamespaceRun RunInNetworkNamespace(const std::function<void()>& body, std::string* why) {
  // Text still buffered at the fork would be copied into the child and printed a second time by
  // its own flush.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = fork();
  if (child < 0) {
    *why = std::string("fork failed: ") + std::strerror(errno);
    return NamespaceRun::Failed;
  }
  if (child == 0) {
    // The new user namespace gives the child full capabilities inside it, which lets a process
    // without privilege make the network namespace and change lo.
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
      std::fprintf(stderr, "unshare(CLONE_NEWUSER | CLONE_NEWNET): %s\n", std::strerror(errno));
      _exit(kNoNamespace);
    }
    if (!BringLoopbackUp()) {
      std::fprintf(stderr, "bringing lo up: %s\n", std::strerror(errno));
      _exit(kNoLoopback);
    }
    body();
    std::fflush(stdout);
    std::fflush(stderr);
    // _exit skips the exit handlers and static destructors copied from the parent, and stdio's
    // flush with them, hence the flushes by hand above.
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      *why = std::string("waitpid failed: ") + std::strerror(errno);
      return NamespaceRun::Failed;
    }
  }
  // Without WUNTRACED, waitpid reports only children that ended, so one that did not exit was
  // killed by a signal.
  if (!WIFEXITED(status)) {
    *why = "the child died of signal " + std::to_string(WTERMSIG(status));
    return NamespaceRun::Failed;
  }
  switch (WEXITSTATUS(status)) {
    case 0:
      return NamespaceRun::Passed;
    case kNoNamespace:
      *why = "this system refuses an unprivileged user and network namespace";
      return NamespaceRun::Refused;
    case kNoLoopback:
      *why = "the loopback device of a new network namespace cannot be brought up here";
      return NamespaceRun::Refused;
    // Status 1 comes here, and so does any other status with which the body itself ends the
    // process.
    default:
      *why = "a check failed in the namespace (see above)";
      return NamespaceRun::Failed;
  }
}

}  // namespace tarnwick::test
