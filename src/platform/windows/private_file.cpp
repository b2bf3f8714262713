// Reading a private file on Windows: a regular file (no reparse point) read whole; its access list
// is kept.
#include "platform/private_file.h"

#include <windows.h>

#include "platform/windows/wide_path.h"

namespace tarnwick {

// Opens the path once, then checks kind and size and reads through that same handle, so the checks
// hold for the file that is read. A file that does not exist gives Missing, other failures Failed,
// with a reason if `error` is not null. `bytes` stays empty unless the result is Read.
PrivateRead ReadPrivateFile(const char* path, size_t limit, std::string* bytes, bool* tightened,
                            std::string* error) {
  if (tightened != nullptr) {
    *tightened = false;
  }
  bytes->clear();
  // The flag opens a link itself, not its target, so the attribute check can refuse it. Sharing
  // only reads keeps writers out until the handle closes.
  HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD number = GetLastError();
    if (number == ERROR_FILE_NOT_FOUND || number == ERROR_PATH_NOT_FOUND) {
      return PrivateRead::Missing;
    }
    if (error != nullptr) {
      *error = SystemMessage(number);
    }
    return PrivateRead::Failed;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  LARGE_INTEGER size{};
  const bool regular =
      GetFileInformationByHandle(file, &info) != 0 &&
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
      GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) != 0;
  // With a limit of 64, a file of 64 bytes passes and one of 65 fails.
  if (!regular || size.QuadPart < 0 || static_cast<uint64_t>(size.QuadPart) > limit) {
    CloseHandle(file);
    if (error != nullptr) {
      *error = regular ? "longer than " + std::to_string(limit) + " bytes" : "not a regular file";
    }
    return PrivateRead::Failed;
  }
  bytes->resize(static_cast<size_t>(size.QuadPart));
  DWORD got = 0;
  const bool read =
      bytes->empty() ||
      ReadFile(file, bytes->data(), static_cast<DWORD>(bytes->size()), &got, nullptr) != 0;
  // Taken before CloseHandle, which may replace it.
  const DWORD number = GetLastError();
  CloseHandle(file);
  if (!read) {
    bytes->clear();
    if (error != nullptr) {
      *error = SystemMessage(number);
    }
    return PrivateRead::Failed;
  }
  bytes->resize(got);
  return PrivateRead::Read;
}

}  // namespace tarnwick
