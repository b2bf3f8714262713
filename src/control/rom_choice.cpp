// Looks at a rom file named by the user before it is chosen: there, a file, readable, not empty.
#include "control/rom_choice.h"

#include "platform/file_system.h"
#include "platform/local_system.h"

namespace tarnwick {

RomFileCheck CheckRomFile(const std::string& given) {
  RomFileCheck check;
  check.path = AbsolutePath(given);
  if (given.empty()) {
    check.problem = "is no file name";
    return check;
  }
  FileInfo info;
  std::string error;
  if (!PathInfo(check.path.c_str(), &info, &error)) {
    check.problem = "cannot be looked at (" + error + ")";
    return check;
  }
  switch (info.kind) {
    case FileKind::Missing:
      check.problem = "does not exist";
      return check;
    case FileKind::Folder:
      check.problem = "is a folder, not a rom file";
      return check;
    case FileKind::Other:
      check.problem = "is not a regular file";
      return check;
    case FileKind::Regular:
      break;
  }
  const std::string reason = ReadFailureReason(check.path.c_str());
  if (!reason.empty()) {
    check.problem = "cannot be read (" + reason + ")";
  } else if (info.size == 0) {
    check.problem = "is empty";
  }
  return check;
}

std::string FolderOfFile(const std::string& path) {
  // A slash separates on Windows too.
  const size_t end = path.find_last_of(std::string("/") + FolderSeparator());
  return end == std::string::npos ? "" : path.substr(0, end + 1);
}

}  // namespace tarnwick
