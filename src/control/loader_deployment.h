#pragma once

namespace tarnwick {

class MessageSink;

// Writes the console loader "loader.dol" and the upload tool "psul.exe",
// embedded at build time, whole into the program directory and launches the
// tool there with "loader.dol" as its only parameter. Failures are logged;
// serving goes on whatever happens here.
void DeployLoader(MessageSink& log);

}  // namespace tarnwick
