// Files and folders on Windows: what a path is, devices and pipes told apart, whole files read.
#include "platform/file_system.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "platform/windows/wide_path.h"

namespace tarnwick {

namespace {

void SetError(std::string* error, int number) {
  if (error != nullptr) {
    *error = std::strerror(number);
  }
}

FileInfo InfoOf(const struct _stat64& status) {
  FileInfo info;
  switch (status.st_mode & _S_IFMT) {
    case _S_IFREG:
      info.kind = FileKind::Regular;
      info.size = status.st_size;
      break;
    case _S_IFDIR:
      info.kind = FileKind::Folder;
      break;
    default:
      info.kind = FileKind::Other;
      break;
  }
  return info;
}

}  // namespace

bool PathInfo(const char* path, FileInfo* info, std::string* error) {
  if (info == nullptr) {
    SetError(error, EINVAL);
    return false;
  }
  *info = FileInfo{};
  if (path == nullptr) {
    SetError(error, EINVAL);
    return false;
  }
  const std::wstring widePath = WidePath(path);
  struct _stat64 status {};
  if (_wstat64(widePath.c_str(), &status) != 0) {
    const int number = errno;
    SetError(error, number);
    if (number != ENOENT) {
      return false;
    }
    // Devices (NUL, CON, COM1) and pipes are no files to the C library; a
    // handle that reads and writes nothing tells what they are.
    HANDLE handle =
        CreateFileW(widePath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      const DWORD type = GetFileType(handle);
      CloseHandle(handle);
      if (type != FILE_TYPE_DISK) {
        info->kind = FileKind::Other;
      }
    }
    return true;
  }
  *info = InfoOf(status);
  // The read-only attribute clears the write bit.
  info->writable = (status.st_mode & _S_IWRITE) != 0;
  return true;
}

bool StreamInfo(std::FILE* stream, FileInfo* info, std::string* error) {
  if (info == nullptr) {
    SetError(error, EINVAL);
    return false;
  }
  *info = FileInfo{};
  struct _stat64 status {};
  if (stream == nullptr || _fstat64(_fileno(stream), &status) != 0) {
    SetError(error, stream == nullptr ? EINVAL : errno);
    return false;
  }
  *info = InfoOf(status);
  return true;
}

std::FILE* OpenForReading(const char* path, std::string* error) {
  if (path == nullptr) {
    SetError(error, EINVAL);
    return nullptr;
  }
  // Opening a pipe's client end or a device does not wait here.
  std::FILE* stream = _wfopen(WidePath(path).c_str(), L"rt");
  if (stream == nullptr) {
    SetError(error, errno);
  }
  return stream;
}

std::string AbsolutePath(const std::string& path) {
  // A drive's full path, or a share's, stays as given, its slashes too.
  const bool drive = path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
  const bool share = path.size() >= 2 && (path[0] == '\\' || path[0] == '/') &&
                     (path[1] == '\\' || path[1] == '/');
  if (path.empty() || drive || share) {
    return path;
  }
  const std::wstring wide = WidePath(path);
  const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) {
    return path;
  }
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) {
    return path;
  }
  return Utf8FromUtf16(full.data(), static_cast<int>(length));
}

std::string ReplaceTarget(const char* path) {
  // Links are rare on Windows and MoveFileExW replaces the name given.
  return path == nullptr ? std::string() : std::string(path);
}

}  // namespace tarnwick
