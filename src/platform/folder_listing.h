// Folder listings: a folder's entries and what each names, links told apart, nothing opened.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace tarnwick {

// One entry of a folder.
struct FolderEntry {
  std::string name;  // the entry's own name, without its folder
  // What the entry names, a link followed to its end; Missing for a link
  // that leads nowhere.
  FileKind kind = FileKind::Missing;
  // The entry itself is a symbolic link (on Windows, any reparse point: a
  // link or a junction), so a scan can keep from following it.
  bool link = false;
  int64_t size = 0;  // bytes of a regular file; 0 for the other kinds
  // When its bytes last changed, in the system's own units: only for telling
  // a change, never shown.
  int64_t modified = 0;
};

// The entries of `folder` but "." and "..", in no particular order; only
// names and file data are read, no file is opened. False with the system's
// reason in `error` when the folder cannot be listed.
bool ListFolder(const std::string& folder, std::vector<FolderEntry>* entries, std::string* error);

}  // namespace tarnwick
