#include "sources/image_file_source.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdint>

namespace tarnwick {

// Positions beyond 2 GiB must neither wrap nor fail.
static_assert(sizeof(off_t) >= 8, "64-bit file positions are needed (_FILE_OFFSET_BITS=64)");

ImageFileSource::~ImageFileSource() {
  Close();
}

bool ImageFileSource::Open(const char* path) {
  if (isOpen) {
    return true;
  }
  if (path == nullptr) {
    return false;
  }
  stream.reset(std::fopen(path, "rb"));
  if (stream == nullptr) {
    return false;
  }
  // A folder opens for reading here but holds no bytes to serve.
  struct stat status {};
  if (fstat(fileno(stream.get()), &status) != 0 || S_ISDIR(status.st_mode)) {
    stream.reset();
    return false;
  }
  isOpen = true;
  return true;
}

bool ImageFileSource::Close() {
  if (isOpen) {
    stream.reset();
    isOpen = false;
  }
  return true;
}

int32_t ImageFileSource::GetSize() {
  if (!isOpen) {
    return -1;
  }
  std::FILE* file = stream.get();
  const off_t position = ftello(file);
  if (position < 0) {
    return -1;
  }
  const bool atEnd = fseeko(file, 0, SEEK_END) == 0;
  const off_t size = atEnd ? ftello(file) : -1;
  const bool restored = fseeko(file, position, SEEK_SET) == 0;
  if (size < 0 || !restored) {
    return -1;
  }
  return static_cast<int32_t>(std::min<off_t>(size, INT32_MAX));
}

int32_t ImageFileSource::Read(void* buffer, int32_t offset, int32_t length) {
  if (!isOpen || buffer == nullptr || offset < 0 || length < 0) {
    return -1;
  }
  // Nothing at or beyond INT32_MAX belongs to the disc.
  const int32_t wanted = std::min(length, INT32_MAX - offset);
  if (fseeko(stream.get(), offset, SEEK_SET) != 0) {
    return 0;
  }
  return static_cast<int32_t>(std::fread(buffer, 1, static_cast<size_t>(wanted), stream.get()));
}

}  // namespace tarnwick
