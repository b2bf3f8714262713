// A test body run in a child process inside a user and network namespace of its own (Linux).
#pragma once

#include <functional>
#include <string>

namespace tarnwick::test {

enum class NamespaceRun { Passed, Failed, Refused };

// Forks a child that enters a new user and network namespace, brings its
// loopback device up, so that every 127.x.y.z address is its own and nobody
// else's, and runs `body` there with GoogleTest's checks: Passed when no
// check failed in the child, Failed when one did or the child died. Refused,
// with the reason in `why`, when this system does not let an unprivileged
// process make the namespaces.
NamespaceRun RunInNetworkNamespace(const std::function<void()>& body, std::string* why);

}  // namespace tarnwick::test
