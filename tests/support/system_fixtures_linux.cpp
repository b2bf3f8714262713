#include <dirent.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "support/system_fixtures.h"

namespace tarnwick::test {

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

bool UnmeasurableFile::Put(const std::string& bytes) {
  return ends[1] >= 0 && write(static_cast<int>(ends[1]), bytes.data(), bytes.size()) ==
                             static_cast<ssize_t>(bytes.size());
}

LargeBuffer::LargeBuffer(size_t bytes) {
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
  return stat(path.c_str(), &info) == 0 && (info.st_mode & S_IXUSR) != 0;
}

int MessageTooLongError() {
  return EMSGSIZE;
}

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

}  // namespace tarnwick::test
