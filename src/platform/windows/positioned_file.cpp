// Positioned reads on Windows: a handle from CreateFileW read with ReadFile at an OVERLAPPED
// offset.
#include "platform/positioned_file.h"

#include <windows.h>

#include <algorithm>

#include "platform/windows/wide_path.h"

namespace tarnwick {
namespace {

HANDLE AsHandle(intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

// The most that one ReadFile is asked for: its count is 32-bit.
constexpr int64_t kLongestRead = int64_t{1} << 30;

}  // namespace

bool PositionedFile::Open(const char* path) {
  Close();
  if (path == nullptr) {
    return false;
  }
  // Shared as the C library's streams share a file opened for reading. A
  // folder opens only with backup semantics, which are not asked for.
  HANDLE file =
      CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  const bool disk = GetFileType(file) == FILE_TYPE_DISK;
  if (disk && GetFileInformationByHandle(file, &information) != 0 &&
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    CloseHandle(file);
    return false;
  }
  handle = reinterpret_cast<intptr_t>(file);
  // Pipes, consoles and devices such as NUL ignore a read's offset.
  plainFile = disk;
  return true;
}

void PositionedFile::Close() {
  if (handle != -1) {
    CloseHandle(AsHandle(handle));
    handle = -1;
    plainFile = false;
  }
}

int64_t PositionedFile::Size() const {
  if (handle == -1 || !plainFile) {
    return -1;
  }
  LARGE_INTEGER size{};
  return GetFileSizeEx(AsHandle(handle), &size) != 0 ? static_cast<int64_t>(size.QuadPart) : -1;
}

int64_t PositionedFile::ReadAt(void* buffer, int64_t offset, int64_t length) const {
  if (handle == -1 || !plainFile || buffer == nullptr || offset < 0 || length < 0 ||
      offset > INT64_MAX - length) {
    return -1;
  }
  auto* next = static_cast<char*>(buffer);
  int64_t done = 0;
  while (done < length) {
    const auto wanted = static_cast<DWORD>(std::min(length - done, kLongestRead));
    const auto at = static_cast<uint64_t>(offset + done);
    // On a handle opened for synchronous reads the offset is this read's
    // alone: the call returns when the bytes are in.
    OVERLAPPED place{};
    place.Offset = static_cast<DWORD>(at);
    place.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD got = 0;
    if (ReadFile(AsHandle(handle), next + done, wanted, &got, &place) == 0) {
      if (GetLastError() == ERROR_HANDLE_EOF) {
        break;
      }
      return -1;
    }
    if (got == 0) {
      break;  // the file's end
    }
    done += got;
  }
  return done;
}

}  // namespace tarnwick
