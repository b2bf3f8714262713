// tarnwick-serve's serving run until a signal, or until the console closes with --once.
#pragma once

#include "control/serving_session.h"
#include "serve/serve_options.h"

namespace tarnwick {

// Serves until SIGINT or SIGTERM (or, with `once`, until the console closes
// the connection) and returns the exit status: 0 after a stop, 1 when
// serving cannot start. "settings.ini", "n64emu.gcm" and the loader are in
// `folders`, unless --settings names another settings file.
int RunServeSession(const ServeOptions& options, const SessionFolders& folders);

}  // namespace tarnwick
