#pragma once

#include "serve/serve_options.h"

namespace tarnwick {

// Serves until SIGINT or SIGTERM (or, with `once`, until the console closes
// the connection) and returns the exit status: 0 after a stop, 1 when
// serving cannot start.
int RunServeSession(const ServeOptions& options);

}  // namespace tarnwick
