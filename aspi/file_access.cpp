// The Linux ASPI library's file reads: whole sysfs attributes, folder listings, drive nodes opened.
#include "aspi/file_access.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace tarnwick::aspi {
namespace {

// sysfs serves an attribute in at most one page.
constexpr size_t MaxAttributeSize = 4096;

// unique_ptr does not call its deleter on null, so a failed opendir never reaches closedir.
struct FolderCloser {
  void operator()(DIR* folder) const { closedir(folder); }
};

}  // namespace

bool ReadSmallFile(const std::string& path, std::string& text) {
  // Non-blocking, so that something other than a plain file cannot stall a scan.
  const UniqueFd file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!file.IsOpen()) {
    return false;
  }
  // One byte above the limit tells a full page from a longer file: 4096 bytes pass, while a 4097th
  // makes the size exceed the limit and the file is refused, not cut short.
  char buffer[MaxAttributeSize + 1];
  size_t size = 0;
  // read may return less than was asked for, so it is repeated until end of file or a full buffer;
  // a call interrupted by a signal is simply tried again.
  while (size < sizeof buffer) {
    const ssize_t count = read(file.Get(), buffer + size, sizeof buffer - size);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0) {
      return false;
    }
    if (count == 0) {
      break;
    }
    size += static_cast<size_t>(count);
  }
  if (size > MaxAttributeSize) {
    return false;
  }
  text.assign(buffer, size);
  return true;
}

bool ListFolder(const std::string& path, std::vector<std::string>& names) {
  const std::unique_ptr<DIR, FolderCloser> folder(opendir(path.c_str()));
  if (folder == nullptr) {
    return false;
  }
  names.clear();
  while (const dirent* entry = readdir(folder.get())) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      names.emplace_back(entry->d_name);
    }
  }
  return true;
}

UniqueFd OpenCommandNode(const std::string& path) {
  constexpr int Common = O_NONBLOCK | O_CLOEXEC;
  int fd = open(path.c_str(), O_RDWR | Common);
  // Only a refusal of write access is worth a second try. Other errors, such as a missing node,
  // keep the negative result, which UniqueFd reports as not open.
  if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    fd = open(path.c_str(), O_RDONLY | Common);
  }
  return UniqueFd(fd);
}

}  // namespace tarnwick::aspi
