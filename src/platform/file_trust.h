// Whether a file, and the folder that holds it, are this user's own: no other user can change them.
#pragma once

#include <cstdint>
#include <string>

namespace tarnwick {

// What a look at a file or a folder found: the first check that it failed,
// in this order.
enum class FileTrust {
  Trusted,        // this user's (or the administrator's), and only its owner may change it
  Missing,        // nothing by that name (or the folder on the way is missing)
  Unreadable,     // there, but the system would not let it be looked at
  Link,           // a symbolic link (on Windows any reparse point), never followed
  WrongKind,      // a folder, FIFO, device or the like where a file was looked for, or the reverse
  ForeignOwner,   // owned by another user
  OtherWritable,  // every user may change it (a sticky folder such as /tmp as well)
  GroupWritable,  // its group may change it
};

struct TrustFinding {
  FileTrust trust = FileTrust::Missing;
  // Who owns it, as "user 65534" (Linux) or a security identifier (Windows).
  std::string owner;
  // Its permission bits, as stat gives them; -1 where the system has none (Windows).
  int mode = -1;
  // The system's reason, for Unreadable.
  std::string error;
};

// Looks at the folder `folder` (a link on its way is followed: the user names
// the folder), as the holder of files that are to be run: it must be this
// user's or the administrator's, and writable by its owner alone, so that no
// one else can swap a file in it. On Windows the owner and kind are looked at;
// who else may write is not.
TrustFinding CheckFolderTrust(const char* folder);

// Looks at the file `name` in `folder` (which ends in the separator) without
// following a link: it must be a regular file of this user or the
// administrator that only its owner may change. With `markExecutable`, a
// trusted file is also let be run as a program (its read bits copied to the
// run bits) through the very descriptor that was checked, so that nothing
// swapped in meanwhile, nor what a link leads to, is changed; that mark is
// best effort (a failure shows when the program is started). On Windows the
// owner and kind are looked at, and there is no mark to set.
TrustFinding CheckFileTrust(const char* folder, const char* name, bool markExecutable);

// Writes `size` bytes as the whole file `path`, created or truncated, as a
// file of this user's that only its owner may change (0644, or 0755 with
// `runnable`; on Windows the file as created). A symbolic link at `path` is
// never followed, and a file of another user's there is not written into:
// both are refused with the reason in `error`, so that no one can have these
// bytes land in a file of their choice, or keep a hold on the file written.
bool WriteOwnFile(const char* path, const void* bytes, int64_t size, bool runnable,
                  std::string* error);

}  // namespace tarnwick
