// The system fixtures on Windows: a named pipe, handle counts, a locked range; no small file system
// here.
#include <winsock2.h>

#include <windows.h>

#include <atomic>

#include "support/system_fixtures.h"

namespace tarnwick::test {

UnmeasurableFile::UnmeasurableFile() {
  // The server end of a named pipe; opening the name connects to it.
  static std::atomic<int> serial{0};
  // The process number keeps test processes running side by side apart, and the serial keeps apart
  // the pipes of one process.
  const std::string name = "\\\\.\\pipe\\tarnwick-test-" + std::to_string(GetCurrentProcessId()) +
                           "-" + std::to_string(serial++);
  // One duplex server handle serves for the object's whole life, so only ends[0] is used and
  // ends[1] stays -1.
  HANDLE server = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT,
                                   PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
  if (server != INVALID_HANDLE_VALUE) {
    ends[0] = reinterpret_cast<intptr_t>(server);
    path = name;
  }
}

UnmeasurableFile::~UnmeasurableFile() {
  if (ends[0] != -1) {
    CloseHandle(reinterpret_cast<HANDLE>(ends[0]));
  }
}

// Writes from the server end to the client that opened Path(); a partial write counts as failure.
bool UnmeasurableFile::Put(const std::string& bytes) {
  DWORD written = 0;
  return ends[0] != -1 &&
         WriteFile(reinterpret_cast<HANDLE>(ends[0]), bytes.data(),
                   static_cast<DWORD>(bytes.size()), &written, nullptr) != 0 &&
         written == bytes.size();
}

LargeBuffer::LargeBuffer(size_t bytes) {
  // Committing charges the whole size against the system's commit limit at once, though physical
  // pages come only on first touch; a size beyond that limit leaves Data() null.
  void* memory = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (memory != nullptr) {
    data = static_cast<uint8_t*>(memory);
    size = bytes;
  }
}

LargeBuffer::~LargeBuffer() {
  if (data != nullptr) {
    // MEM_RELEASE requires a size of 0 and frees the whole reservation, so `size` is not needed
    // here.
    VirtualFree(data, 0, MEM_RELEASE);
  }
}

bool IsRunnableFile(const std::string& path) {
  // Asks only whether the path exists, so a folder gives true as well and a missing file false.
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

int MessageTooLongError() {
  // Winsock reports its own error numbers, which differ from the errno constant EMSGSIZE.
  return WSAEMSGSIZE;
}

int OpenHandleCount() {
  // Handle values are multiples of 4; every one in use answers a query of
  // its flags. (Wine does not count a process's handles itself.)
  constexpr uintptr_t kLargestProbed = 1 << 16;
  int count = 0;
  // Probes the 16383 values from 4 to 65532; a handle with a larger value is not counted.
  for (uintptr_t value = 4; value < kLargestProbed; value += 4) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) != 0) {
      ++count;
    }
  }
  return count;
}

bool MakeFifo(const std::string& /*path*/) {
  return false;
}

const char* DevicePath() {
  return "NUL";
}

bool PermissionsBind() {
  return false;
}

bool FilesHaveModeBits() {
  return false;
}

bool OpenFilesCanBeReplaced() {
  return false;
}

// `active` keeps its initial false, by which a test can tell that no limit is in force.
FileSizeLimit::FileSizeLimit(uint64_t /*bytes*/) {}

FileSizeLimit::~FileSizeLimit() = default;

SmallFileSystem::SmallFileSystem(uint64_t /*bytes*/) {}

SmallFileSystem::~SmallFileSystem() = default;

bool SmallFileSystem::Fill() {
  return false;
}

bool SmallFileSystem::MakeReadOnly() {
  return false;
}

// `work` is not run at all here, so a caller must check the result before looking for its effects.
bool RunAndKillAfter(const std::function<void()>& /*work*/, int /*microseconds*/) {
  return false;
}

uint64_t OwnProcessId() {
  return GetCurrentProcessId();
}

BufferBeforeReadOnlyPage::BufferBeforeReadOnlyPage(size_t writable) {
  SYSTEM_INFO system{};
  GetSystemInfo(&system);
  const size_t page = system.dwPageSize;
  // Rounds up to whole pages: with 4096-byte pages, 4096 writable bytes need just one, and `data`
  // equals `base`; 4097 need two, and `data` starts 4095 bytes in.
  const size_t pages = (writable + page - 1) / page * page;
  void* memory = VirtualAlloc(nullptr, pages + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (memory == nullptr) {
    return;
  }
  base = static_cast<uint8_t*>(memory);
  size = pages + page;
  DWORD before = 0;
  // VirtualProtect fails without a place to store the former protection, so `before` is passed
  // though nothing reads it.
  if (VirtualProtect(base + pages, page, PAGE_READONLY, &before) != 0) {
    data = base + (pages - writable);
  }
}

BufferBeforeReadOnlyPage::~BufferBeforeReadOnlyPage() {
  if (base != nullptr) {
    VirtualFree(base, 0, MEM_RELEASE);
  }
}

// Takes the lock, then proves through a second handle that it stops a read. `handle` is kept even
// when locking fails, and the destructor closes it.
LockedRange::LockedRange(const std::string& path, uint64_t lockFrom, uint64_t lockCount)
    : from(lockFrom), count(lockCount) {
  // Sharing reads and writes lets the code under test open the file while this handle is held; the
  // lock, not the open, is what must fail it.
  HANDLE file =
      CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return;
  }
  handle = reinterpret_cast<intptr_t>(file);
  OVERLAPPED place{};
  // The lock's start is passed as two 32-bit halves: a `from` of 0x100000010 gives Offset 0x10 and
  // OffsetHigh 1.
  place.Offset = static_cast<DWORD>(from);
  place.OffsetHigh = static_cast<DWORD>(from >> 32);
  // Fails at once if another handle holds part of the range, instead of hanging the test.
  if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                 static_cast<DWORD>(count), static_cast<DWORD>(count >> 32), &place) == 0) {
    return;
  }
  active = true;
  // Wine keeps the lock but lets other handles read through it: the range
  // then fails nothing.
  HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // The probe needs a handle of its own, because the one that owns an exclusive lock may read
  // through it. If none can be opened, the lock is taken to hold.
  if (reader != INVALID_HANDLE_VALUE) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(from);
    at.OffsetHigh = static_cast<DWORD>(from >> 32);
    char byte = 0;
    DWORD got = 0;
    const bool readThrough = ReadFile(reader, &byte, 1, &got, &at) != 0 && got == 1;
    CloseHandle(reader);
    if (readThrough) {
      UnlockFileEx(file, 0, static_cast<DWORD>(count), static_cast<DWORD>(count >> 32), &place);
      active = false;
    }
  }
}

LockedRange::~LockedRange() {
  if (handle == -1) {
    return;
  }
  HANDLE file = reinterpret_cast<HANDLE>(handle);
  if (active) {
    OVERLAPPED place{};
    place.Offset = static_cast<DWORD>(from);
    place.OffsetHigh = static_cast<DWORD>(from >> 32);
    // Unlocked explicitly before the close, since Windows does not promise how soon it drops the
    // locks of a closed handle. The range must match the locked one exactly.
    UnlockFileEx(file, 0, static_cast<DWORD>(count), static_cast<DWORD>(count >> 32), &place);
  }
  CloseHandle(file);
}

}  // namespace tarnwick::test
