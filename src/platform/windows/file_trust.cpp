// The owner and kind checks of a file to be run, on Windows (its access list is not read).
#include "platform/file_trust.h"

#include <windows.h>
// The security calls need the types above.
#include <aclapi.h>
#include <sddl.h>

#include <string>
#include <vector>

#include "platform/windows/wide_path.h"

namespace tarnwick {
namespace {

TrustFinding Found(FileTrust trust) {
  TrustFinding finding;
  finding.trust = trust;
  return finding;
}

// The system's text for the error `number`, without its full stop.
std::string SystemText(DWORD number) {
  return SystemMessage(number);
}

// A failed look: a missing name is not a refusal, anything else is.
TrustFinding Failed(DWORD number) {
  if (number == ERROR_FILE_NOT_FOUND || number == ERROR_PATH_NOT_FOUND) {
    return Found(FileTrust::Missing);
  }
  TrustFinding finding = Found(FileTrust::Unreadable);
  finding.error = SystemText(number);
  return finding;
}

// Closes a handle when it goes out of scope.
class Handle {
 public:
  explicit Handle(HANDLE opened) : handle(opened) {}
  ~Handle() {
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr) {
      CloseHandle(handle);
    }
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE Get() const { return handle; }
  bool Valid() const { return handle != INVALID_HANDLE_VALUE && handle != nullptr; }

 private:
  HANDLE handle;
};

// The user this process runs as, or the system and its administrators, who
// own what installers and elevated programs write.
bool IsOwnOwner(PSID owner) {
  if (IsWellKnownSid(owner, WinLocalSystemSid) ||
      IsWellKnownSid(owner, WinBuiltinAdministratorsSid)) {
    return true;
  }
  HANDLE opened = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened)) {
    return false;
  }
  const Handle token(opened);
  DWORD size = 0;
  GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
  if (size == 0) {
    return false;
  }
  std::vector<unsigned char> user(size);
  if (!GetTokenInformation(token.Get(), TokenUser, user.data(), size, &size)) {
    return false;
  }
  return EqualSid(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, owner) != 0;
}

// The kind and owner of the open `handle`, which should be a folder or a
// regular file.
TrustFinding Judge(HANDLE handle, bool wantFolder) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) {
    return Failed(GetLastError());
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return Found(FileTrust::Link);
  }
  const bool isFolder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (isFolder != wantFolder || (!wantFolder && GetFileType(handle) != FILE_TYPE_DISK)) {
    return Found(FileTrust::WrongKind);
  }
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD result = GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                       nullptr, nullptr, nullptr, &descriptor);
  if (result != ERROR_SUCCESS) {
    return Failed(result);
  }
  TrustFinding finding = Found(FileTrust::Trusted);
  // A file system without owners (FAT on a memory stick) gives none to judge.
  if (owner != nullptr && !IsOwnOwner(owner)) {
    finding.trust = FileTrust::ForeignOwner;
    wchar_t* text = nullptr;
    if (ConvertSidToStringSidW(owner, &text) && text != nullptr) {
      finding.owner = Utf8FromUtf16(text, -1);
      LocalFree(text);
    } else {
      finding.owner = "another user";
    }
  }
  LocalFree(descriptor);
  return finding;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

TrustFinding CheckFolderTrust(const char* folder) {
  if (folder == nullptr || *folder == '\0') {
    return Found(FileTrust::Missing);
  }
  // Backup semantics open a folder; a link on the way is followed.
  const Handle handle(CreateFileW(WidePath(folder).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                  kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                  nullptr));
  if (!handle.Valid()) {
    return Failed(GetLastError());
  }
  return Judge(handle.Get(), true);
}

TrustFinding CheckFileTrust(const char* folder, const char* name, bool /*markExecutable*/) {
  if (folder == nullptr || name == nullptr || *folder == '\0' || *name == '\0') {
    return Found(FileTrust::Missing);
  }
  std::string path = folder;
  if (path.back() != '\\' && path.back() != '/') {
    path += '\\';
  }
  path += name;
  // The reparse point itself is opened, never what it leads to; backup
  // semantics let a folder of that name be opened and told apart.
  const Handle handle(CreateFileW(
      WidePath(path).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, kShareAll, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.Valid()) {
    return Failed(GetLastError());
  }
  return Judge(handle.Get(), false);
}

bool WriteOwnFile(const char* path, const void* bytes, int64_t size, bool /*runnable*/,
                  std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error != nullptr) {
      *error = why;
    }
    return false;
  };
  if (path == nullptr || (bytes == nullptr && size > 0) || size < 0 || size > MAXDWORD) {
    return fail("The parameter is incorrect");
  }
  // A reparse point is opened itself, never what it leads to, and nothing is
  // truncated before the owner has been looked at.
  const Handle handle(CreateFileW(WidePath(path).c_str(),
                                  GENERIC_WRITE | READ_CONTROL | FILE_READ_ATTRIBUTES, 0, nullptr,
                                  OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle.Valid()) {
    return fail(SystemText(GetLastError()));
  }
  const TrustFinding found = Judge(handle.Get(), false);
  switch (found.trust) {
    case FileTrust::Trusted:
      break;
    case FileTrust::Link:
      return fail("it is a symbolic link");
    case FileTrust::WrongKind:
      return fail("it is not a regular file");
    case FileTrust::ForeignOwner:
      return fail("it is owned by " + found.owner + ", not by you");
    default:
      return fail(found.error.empty() ? "it could not be looked at" : found.error);
  }
  if (!SetEndOfFile(handle.Get())) {
    return fail(SystemText(GetLastError()));
  }
  DWORD written = 0;
  if (size > 0 && (!WriteFile(handle.Get(), bytes, static_cast<DWORD>(size), &written, nullptr) ||
                   written != static_cast<DWORD>(size))) {
    return fail(SystemText(GetLastError()));
  }
  return true;
}

}  // namespace tarnwick
