// Replacing a file in one step on Windows: a named new file moved over the
// old one, and the names left by killed saves removed by later ones.
#include "platform/file_replacement.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/temporary_name.h"
#include "platform/windows/wide_path.h"

namespace tarnwick {

namespace {

void SetError(std::string* error, int number) {
  if (error != nullptr) {
    *error = std::strerror(number);
  }
}

// The system's text for a Win32 error, without its closing full stop and line end.
void SetSystemError(std::string* error, DWORD number) {
  if (error == nullptr) {
    return;
  }
  *error = SystemMessage(number);
}

// Where the name in `path` begins: after its last separator or drive colon.
size_t NameStart(const std::string& path) {
  const size_t separator = path.find_last_of("\\/:");
  return separator == std::string::npos ? 0 : separator + 1;
}

// Whether a process of that number may still be writing its file: this one,
// and any that can be opened and has not ended, or that may not be opened.
bool ProcessRuns(uint64_t process) {
  if (process == GetCurrentProcessId()) {
    return true;
  }
  if (process == 0 || process > 0xFFFFFFFFu) {
    return false;
  }
  HANDLE handle =
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(process));
  if (handle == nullptr) {
    // Another user's process is not ours to open, but it runs.
    return GetLastError() != ERROR_INVALID_PARAMETER;
  }
  DWORD status = 0;
  const bool ended = GetExitCodeProcess(handle, &status) != 0 && status != STILL_ACTIVE;
  CloseHandle(handle);
  return !ended;
}

// Writes `bytes` to a new file named beside `path` in text mode, has it on
// the disk, and gives its name in `created`; on failure it is removed again.
bool WriteNamed(const char* path, const std::string& bytes, std::string* created,
                std::string* error) {
  // Several saves may run at once, in this process and in others.
  static std::atomic<uint64_t> serial{0};
  // A name left by a save that was cut short is passed over: a few tries.
  constexpr int kTries = 16;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    const std::string name = TemporaryName(path, GetCurrentProcessId(), serial.fetch_add(1));
    const std::wstring wideName = WidePath(name);
    const int descriptor =
        _wopen(wideName.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_TEXT | _O_NOINHERIT,
               _S_IREAD | _S_IWRITE);
    if (descriptor < 0) {
      if (errno == EEXIST) {
        continue;
      }
      SetError(error, errno);
      return false;
    }
    std::FILE* stream = _fdopen(descriptor, "wt");
    if (stream == nullptr) {
      SetError(error, errno);
      _close(descriptor);
      _wunlink(wideName.c_str());
      return false;
    }
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size() &&
                   std::fflush(stream) == 0 && _commit(_fileno(stream)) == 0;
    if (!written) {
      SetError(error, errno);
    }
    // A close can fail too (a write that the system had put off).
    if (std::fclose(stream) != 0 && written) {
      SetError(error, errno);
      written = false;
    }
    if (!written) {
      _wunlink(wideName.c_str());
      return false;
    }
    *created = name;
    return true;
  }
  SetError(error, EEXIST);
  return false;
}

}  // namespace

int RemoveStaleTemporaries(const char* path) {
  if (path == nullptr) {
    return 0;
  }
  const std::string file = path;
  const size_t nameStart = NameStart(file);
  const std::string folder = file.substr(0, nameStart);
  const std::string fileName = file.substr(nameStart);
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(WidePath(file + ".tmp-*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    return 0;
  }
  int removed = 0;
  do {
    uint64_t process = 0;
    // The names listed come in UTF-16; the one asked about may have been in
    // the ANSI code page, so both are compared as listed.
    const std::string foundName = Utf8FromUtf16(found.cFileName, -1);
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        !ReadTemporaryName(foundName.c_str(), Utf8FromUtf16(WidePath(fileName).c_str(), -1),
                           &process) ||
        ProcessRuns(process)) {
      continue;
    }
    if (DeleteFileW((WidePath(folder) + found.cFileName).c_str()) != 0) {
      ++removed;
    }
  } while (FindNextFileW(search, &found) != 0);
  FindClose(search);
  return removed;
}

bool ReplaceFileContents(const char* path, const std::string& bytes, std::string* error) {
  if (path == nullptr) {
    SetError(error, EINVAL);
    return false;
  }
  // Windows has no unnamed files: what killed saves left goes first.
  RemoveStaleTemporaries(path);
  std::string temporary;
  if (!WriteNamed(path, bytes, &temporary, error)) {
    return false;
  }
  const std::wstring wideTemporary = WidePath(temporary);
  if (MoveFileExW(wideTemporary.c_str(), WidePath(path).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
    SetSystemError(error, GetLastError());
    _wunlink(wideTemporary.c_str());
    return false;
  }
  return true;
}

// The folder's inherited access list is the file's: in the user's own
// folders that lets no other user in.
bool ReplacePrivateFileContents(const char* path, const std::string& bytes, std::string* error) {
  return ReplaceFileContents(path, bytes, error);
}

}  // namespace tarnwick
