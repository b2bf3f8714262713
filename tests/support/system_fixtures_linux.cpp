// The system fixtures on Linux: a pipe, a size limit through SIGXFSZ, a small tmpfs, handle counts.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "support/system_fixtures.h"

namespace tarnwick::test {

// Opening /proc/self/fd/N gives a new descriptor of the pipe's read end. If pipe fails, the path
// stays empty and both ends stay -1.
UnmeasurableFile::UnmeasurableFile() {
  int pipeEnds[2];
  if (pipe(pipeEnds) == 0) {
    ends[0] = pipeEnds[0];
    ends[1] = pipeEnds[1];
    path = "/proc/self/fd/" + std::to_string(pipeEnds[0]);
  }
}

UnmeasurableFile::~UnmeasurableFile() {
  for (const intptr_t end : ends) {
    if (end >= 0) {
      close(static_cast<int>(end));
    }
  }
}

// A short write counts as failure. The pipe blocks when full, so bytes beyond its capacity need a
// reader draining it meanwhile.
bool UnmeasurableFile::Put(const std::string& bytes) {
  return ends[1] >= 0 && write(static_cast<int>(ends[1]), bytes.data(), bytes.size()) ==
                             static_cast<ssize_t>(bytes.size());
}

LargeBuffer::LargeBuffer(size_t bytes) {
  // MAP_NORESERVE asks for no swap to be set aside, so a buffer far larger than memory can be
  // mapped as long as few of its pages are touched.
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (memory != MAP_FAILED) {
    data = static_cast<uint8_t*>(memory);
    size = bytes;
  }
}

LargeBuffer::~LargeBuffer() {
  if (data != nullptr) {
    munmap(data, size);
  }
}

bool IsRunnableFile(const std::string& path) {
  struct stat info {};
  // Looks at the owner's run bit alone, whoever runs the test; a path that cannot be examined
  // gives false.
  return stat(path.c_str(), &info) == 0 && (info.st_mode & S_IXUSR) != 0;
}

int MessageTooLongError() {
  return EMSGSIZE;
}

// The entries `.` and `..` and the descriptor of the listing itself are counted too: with 0, 1 and
// 2 open the result is 6. The extra is the same on each call, so compare two counts rather than
// read one alone.
int OpenHandleCount() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) {
      ++count;
    }
    closedir(dir);
  }
  return count;
}

bool MakeFifo(const std::string& path) {
  return mkfifo(path.c_str(), 0600) == 0;
}

const char* DevicePath() {
  return "/dev/zero";
}

bool PermissionsBind() {
  return geteuid() != 0;
}

bool FilesHaveModeBits() {
  return true;
}

bool OpenFilesCanBeReplaced() {
  return true;
}

FileSizeLimit::FileSizeLimit(uint64_t bytes) {
  struct rlimit limit {};
  // A soft limit may not exceed the hard one, so a size above the hard limit leaves the object
  // inactive.
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 ||
      (limit.rlim_max != RLIM_INFINITY && bytes > limit.rlim_max)) {
    return;
  }
  savedSoft = limit.rlim_cur;
  savedHard = limit.rlim_max;
  // A write past the limit raises SIGXFSZ, which ends the process unless
  // ignored; ignored, the write fails with EFBIG.
  savedHandler = std::signal(SIGXFSZ, SIG_IGN);
  if (savedHandler == SIG_ERR) {
    return;
  }
  // Only the soft limit is lowered. The hard one stays, so the destructor can raise the soft limit
  // again without privilege.
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  // The destructor acts only when active, so the signal action has to be put back here.
  if (!active) {
    std::signal(SIGXFSZ, savedHandler);
  }
}

FileSizeLimit::~FileSizeLimit() {
  if (active) {
    struct rlimit limit {};
    limit.rlim_cur = static_cast<rlim_t>(savedSoft);
    limit.rlim_max = static_cast<rlim_t>(savedHard);
    // The limit goes back before the signal action: in the other order a write in between could
    // raise SIGXFSZ with nothing ignoring it.
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, savedHandler);
  }
}

SmallFileSystem::SmallFileSystem(uint64_t bytes) {
  char pattern[] = "/tmp/tarnwick-fs-XXXXXX";
  // mkdtemp writes the chosen name over the X's in `pattern`, so the folder's name is taken only
  // after it succeeds.
  if (geteuid() != 0 || mkdtemp(pattern) == nullptr) {
    return;
  }
  folder = pattern;
  const std::string options = "size=" + std::to_string(bytes);
  active =
      mount("tarnwick-test", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  if (!active) {
    rmdir(folder.c_str());
  }
}

SmallFileSystem::~SmallFileSystem() {
  if (active) {
    // A detached unmount succeeds even while a file in it is still open, and frees the folder for
    // rmdir.
    umount2(folder.c_str(), MNT_DETACH);
    rmdir(folder.c_str());
  }
}

bool SmallFileSystem::Fill() {
  const int file = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (file < 0) {
    return false;
  }
  char block[4096] = {};
  ssize_t written = 0;
  do {
    written = write(file, block, sizeof block);
  } while (written > 0);
  // The last partial page: byte by byte until nothing more fits.
  while (write(file, block, 1) == 1) {
  }
  // errno still holds the reason the last one-byte write failed; it is read before close, which
  // may change it. Any reason but a full disk gives false.
  const bool full = errno == ENOSPC;
  close(file);
  return full;
}

bool SmallFileSystem::MakeReadOnly() {
  return mount("tarnwick-test", folder.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

// The child leaves through _exit, so it never returns into the caller's test. True means that the
// copy was made and reaped, even if `work` finished before the kill.
bool RunAndKillAfter(const std::function<void()>& work, int microseconds) {
  const pid_t child = fork();
  if (child < 0) {
    return false;
  }
  if (child == 0) {
    work();
    _exit(0);
  }
  usleep(static_cast<useconds_t>(microseconds));
  // A child that already ended keeps its number until waitpid collects it, so the signal cannot
  // hit another process.
  kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return true;
}

uint64_t OwnProcessId() {
  return static_cast<uint64_t>(getpid());
}

BufferBeforeReadOnlyPage::BufferBeforeReadOnlyPage(size_t writable) {
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // Rounds up to whole pages. With 4096-byte pages and 5000 writable bytes, `pages` is 8192, the
  // mapping is 12288 bytes and `data` starts at 3192, so that it ends exactly at the read-only
  // page.
  const size_t pages = (writable + page - 1) / page * page;
  void* memory =
      mmap(nullptr, pages + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    return;
  }
  base = static_cast<uint8_t*>(memory);
  size = pages + page;
  // If the protection fails, `data` stays null while `base` is kept for the destructor to unmap.
  if (mprotect(base + pages, page, PROT_READ) == 0) {
    data = base + (pages - writable);
  }
}

BufferBeforeReadOnlyPage::~BufferBeforeReadOnlyPage() {
  if (base != nullptr) {
    munmap(base, size);
  }
}

// Linux locks bind only those who ask for them.
LockedRange::LockedRange(const std::string&, uint64_t, uint64_t) {}

LockedRange::~LockedRange() = default;

}  // namespace tarnwick::test
