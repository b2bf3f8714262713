// Replacing a whole file in one step, leaving nothing behind a save cut short.
#pragma once

#include <string>

namespace tarnwick {

// Puts a file holding `bytes` (written in the system's text mode, as fopen
// "wt" does) in the place of `path` in one step: `path` names either its old
// file or the whole new one at every moment, never a missing or partly
// written file, and the new one is on the disk before it takes the name. It
// has the permission bits of the old file when there is one (Linux). The
// system's reason goes to `error` (when not null) on failure; the old file
// then stays as it was and the new one is gone.
//
// The new file is made in the same folder. On Linux it has no name while it
// is written (O_TMPFILE) where the file system allows, and takes the name
// `path` ".tmp-<process>-<n>" only for the moment before its rename over
// `path`; elsewhere it is written under that name. Each call first removes
// the names of that form left by processes that no longer run, so a save
// killed at any moment leaves nothing after the next one.
bool ReplaceFileContents(const char* path, const std::string& bytes, std::string* error);

// ReplaceFileContents for a secret: the new file may be read and written by
// its owner alone (0600 on Linux, from its making on, whatever the old file's
// bits were). On Windows it is the same as ReplaceFileContents: the file
// takes the access list of its folder, which in the user's own folders lets
// no other user in.
bool ReplacePrivateFileContents(const char* path, const std::string& bytes, std::string* error);

// Removes the files named `path` ".tmp-<process>-<n>" of processes that no
// longer run; those of running processes, this one included, may still be
// written and stay. The number removed.
int RemoveStaleTemporaries(const char* path);

}  // namespace tarnwick
