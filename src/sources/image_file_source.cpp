// A disc image in a plain file: opened, sized up to INT32_MAX and read through one stream.
#include "sources/image_file_source.h"

#include <algorithm>
#include <cstdint>

#include "platform/file_stream.h"

namespace tarnwick {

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
  if (IsFolderStream(stream.get())) {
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
  const int64_t position = StreamPosition(file);
  if (position < 0) {
    return -1;
  }
  const int64_t size = SeekStreamEnd(file) ? StreamPosition(file) : -1;
  const bool restored = SeekStream(file, position);
  if (size < 0 || !restored) {
    return -1;
  }
  return static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
}

int32_t ImageFileSource::Read(void* buffer, int32_t offset, int32_t length) {
  if (!isOpen || buffer == nullptr || offset < 0 || length < 0) {
    return -1;
  }
  // Nothing at or beyond INT32_MAX belongs to the disc.
  const int32_t wanted = std::min(length, INT32_MAX - offset);
  if (!SeekStream(stream.get(), offset)) {
    return 0;
  }
  std::FILE* file = stream.get();
  // The error flag then tells of this read alone: a short count is the
  // file's end unless the stream failed on the way.
  std::clearerr(file);
  const size_t count = std::fread(buffer, 1, static_cast<size_t>(wanted), file);
  if (count < static_cast<size_t>(wanted) && std::ferror(file) != 0) {
    return -1;
  }
  return static_cast<int32_t>(count);
}

}  // namespace tarnwick
