// System fixtures: a pipe, buffers, a file size limit, a small file system, a locked range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tarnwick::test {

// A path that opens as a stream which cannot be positioned or measured: a
// pipe, held open for the object's life.
class UnmeasurableFile {
 public:
  UnmeasurableFile();
  ~UnmeasurableFile();
  UnmeasurableFile(const UnmeasurableFile&) = delete;
  UnmeasurableFile& operator=(const UnmeasurableFile&) = delete;

  // Empty when the pipe could not be made.
  const std::string& Path() const { return path; }
  // Puts `bytes` into the pipe, for the end opened through Path() to read;
  // call it once that end is open.
  bool Put(const std::string& bytes);

 private:
  std::string path;
  intptr_t ends[2] = {-1, -1};
};

// A buffer of `size` bytes whose pages are taken from the system only when
// touched; Data() is null when the address space cannot be had.
class LargeBuffer {
 public:
  explicit LargeBuffer(size_t size);
  ~LargeBuffer();
  LargeBuffer(const LargeBuffer&) = delete;
  LargeBuffer& operator=(const LargeBuffer&) = delete;

  uint8_t* Data() const { return data; }

 private:
  uint8_t* data = nullptr;
  size_t size = 0;
};

// The system's error number for a datagram longer than the buffer, as the
// socket reports it.
int MessageTooLongError();

// True when the file at `path` may be run as a program: its run bit on Linux;
// on Windows every file may, by its name.
bool IsRunnableFile(const std::string& path);

// How many descriptors (Linux) or handles (Windows) the process holds, for
// checking that a source or a server leaks none.
int OpenHandleCount();

// Makes a FIFO at `path`, whose open for reading waits until a writer comes;
// false where the system has none (Windows) or it cannot be made.
bool MakeFifo(const std::string& path);

// A device that opens for reading like a file: /dev/zero, whose reads never
// end, on Linux; NUL on Windows.
const char* DevicePath();

// Whether the permission bits that std::filesystem::permissions sets bind
// this process: a folder without write permission refuses new files and a
// file without read permission cannot be read. Not for root on Linux, who
// passes every permission check, and not on Windows, which keeps only a
// read-only attribute and does not apply it to folders.
bool PermissionsBind();

// Whether files carry the owner, group and other permission bits that a
// program sets and stat reports (Linux); Windows files have an access list
// instead, taken from their folder, and stat shows only the read-only bit.
bool FilesHaveModeBits();

// Whether a file that a stream holds open can be replaced by a rename, as a
// save replaces it: on Linux it can; Windows refuses to replace a file opened
// without delete sharing, as fopen opens it, with "Access denied".
bool OpenFilesCanBeReplaced();

// While it lives, a file that this process writes cannot grow past `bytes`:
// a write beyond fails as on a full disk, with "File too large", for root
// too. Linux only: elsewhere Active() is false and nothing is limited.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(uint64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  bool Active() const { return active; }

 private:
  bool active = false;
  // The limits and the signal action in force before, put back at the end.
  uint64_t savedSoft = 0;
  uint64_t savedHard = 0;
  void (*savedHandler)(int) = nullptr;
};

// A file system of its own for one test: a tmpfs of `bytes` mounted on a new
// folder, where the process may mount one (root on Linux); elsewhere
// Active() is false. Unmounted and removed at the end.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(uint64_t bytes);
  ~SmallFileSystem();
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool Active() const { return active; }
  const std::string& Path() const { return folder; }
  // Fills every byte left with one file; true when the file system is full.
  bool Fill();
  // Mounts it again read-only.
  bool MakeReadOnly();

 private:
  std::string folder;
  bool active = false;
};

// A buffer of `writable` bytes that ends where a page that refuses writes
// begins: a read into it that runs past its end fails as a read into bad
// memory fails, in the system call. Data() is null when it cannot be had.
class BufferBeforeReadOnlyPage {
 public:
  explicit BufferBeforeReadOnlyPage(size_t writable);
  ~BufferBeforeReadOnlyPage();
  BufferBeforeReadOnlyPage(const BufferBeforeReadOnlyPage&) = delete;
  BufferBeforeReadOnlyPage& operator=(const BufferBeforeReadOnlyPage&) = delete;

  uint8_t* Data() const { return data; }

 private:
  uint8_t* base = nullptr;
  size_t size = 0;
  uint8_t* data = nullptr;
};

// While it lives, bytes [from, from + count) of the file at `path` are
// locked through a handle of its own, so that a read of any of them through
// another handle fails as a bad range of a disk fails, and the bytes around
// them still read. Windows only, whose locks bind every reader; elsewhere,
// and where a locked byte still reads (Wine), Active() is false.
class LockedRange {
 public:
  LockedRange(const std::string& path, uint64_t from, uint64_t count);
  ~LockedRange();
  LockedRange(const LockedRange&) = delete;
  LockedRange& operator=(const LockedRange&) = delete;

  bool Active() const { return active; }

 private:
  intptr_t handle = -1;
  uint64_t from = 0;
  uint64_t count = 0;
  bool active = false;
};

// Runs `work` in a copy of this process (fork) and kills the copy with
// SIGKILL after `microseconds`, then waits for its end. False where the
// system cannot copy a process (Windows) or the copy could not be made.
bool RunAndKillAfter(const std::function<void()>& work, int microseconds);

// This process's number, as the system numbers processes.
uint64_t OwnProcessId();

}  // namespace tarnwick::test
