// MessageKind: whether a log text reports progress or a failure.
#pragma once

namespace tarnwick {

// What a log text reports, as its printer knows it: a pane may print the
// kinds apart (the command line's quiet mode keeps failures only).
enum class MessageKind {
  // What the program does: progress, information and the per-request marks.
  Progress,
  // Something failed, and the user may have to act on it.
  Failure,
};

}  // namespace tarnwick
