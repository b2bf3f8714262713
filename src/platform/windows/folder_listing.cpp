// Folder listings on Windows: FindFirstFileExW and FindNextFileW, links followed by a second look.
#include "platform/folder_listing.h"

#include <windows.h>

#include <cwchar>
#include <utility>

#include "platform/windows/wide_path.h"

namespace tarnwick {

namespace {

void SetError(std::string* error, DWORD number) {
  if (error != nullptr) {
    *error = SystemMessage(number);
  }
}

// The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
// With high 1 and low 5 the result is 4294967301. File times go through here too, so they stay in
// 100-nanosecond steps since 1601.
int64_t Combined(DWORD high, DWORD low) {
  return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
}

// What a link leads to: the handle opened through it names its end.
void DescribeTarget(const std::wstring& path, FolderEntry* entry) {
  // Zero access is enough to query attributes, and backup semantics are needed to open a folder.
  HANDLE handle =
      CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // A link whose end can't be opened keeps the entry's default kind, size and time, and ListFolder
  // still lists it.
  if (handle == INVALID_HANDLE_VALUE) {
    return;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileInformationByHandle(handle, &information) != 0) {
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      entry->kind = FileKind::Folder;
    } else {
      entry->kind = FileKind::Regular;
      entry->size = Combined(information.nFileSizeHigh, information.nFileSizeLow);
    }
    entry->modified = Combined(information.ftLastWriteTime.dwHighDateTime,
                               information.ftLastWriteTime.dwLowDateTime);
  }
  CloseHandle(handle);
}

}  // namespace

bool ListFolder(const std::string& folder, std::vector<FolderEntry>* entries, std::string* error) {
  if (entries == nullptr) {
    SetError(error, ERROR_INVALID_PARAMETER);
    return false;
  }
  entries->clear();
  std::wstring base = WidePath(folder);
  // An empty base gets no separator, so the pattern is a plain "*" in the working folder and not
  // the root of the drive.
  if (!base.empty() && base.back() != L'\\' && base.back() != L'/') {
    base += L'\\';
  }
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileExW((base + L"*").c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    // A folder that does not exist gives ERROR_PATH_NOT_FOUND instead, and so is reported as a
    // failure.
    const DWORD number = GetLastError();
    // A drive's root has no "." entry: an empty one finds nothing at all.
    if (number == ERROR_FILE_NOT_FOUND) {
      return true;
    }
    SetError(error, number);
    return false;
  }
  bool complete = true;
  do {
    // In a do-while, continue still evaluates the condition, so the search moves on.
    if (std::wcscmp(found.cFileName, L".") == 0 || std::wcscmp(found.cFileName, L"..") == 0) {
      continue;
    }
    FolderEntry entry;
    entry.name = Utf8FromUtf16(found.cFileName, -1);
    // The search data describes the link itself, so size and time are taken from its target
    // instead.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      entry.link = true;
      DescribeTarget(base + found.cFileName, &entry);
    } else {
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        entry.kind = FileKind::Folder;
      } else {
        entry.kind = FileKind::Regular;
        entry.size = Combined(found.nFileSizeHigh, found.nFileSizeLow);
      }
      entry.modified =
          Combined(found.ftLastWriteTime.dwHighDateTime, found.ftLastWriteTime.dwLowDateTime);
    }
    entries->push_back(std::move(entry));
  } while (FindNextFileW(search, &found) != 0);
  // Read before FindClose, which may change the last error.
  const DWORD last = GetLastError();
  if (last != ERROR_NO_MORE_FILES) {
    SetError(error, last);
    // Entries gathered before the failure stay in the list, though the result is false.
    complete = false;
  }
  FindClose(search);
  return complete;
}

}  // namespace tarnwick
