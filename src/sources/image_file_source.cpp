// A disc image in a plain file: opened, sized up to INT32_MAX and read at each request's offset.
#include "sources/image_file_source.h"

#include <algorithm>
#include <cstdint>

namespace tarnwick {

ImageFileSource::~ImageFileSource() {
  Close();
}

bool ImageFileSource::Open(const char* path) {
  if (isOpen) {
    return true;
  }
  if (!file.Open(path)) {
    return false;
  }
  isOpen = true;
  return true;
}

bool ImageFileSource::Close() {
  if (isOpen) {
    file.Close();
    isOpen = false;
  }
  return true;
}

int32_t ImageFileSource::GetSize() {
  const int64_t size = FullSize();
  return size < 0 ? -1 : static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
}

int64_t ImageFileSource::FullSize() {
  return isOpen ? file.Size() : -1;
}

int32_t ImageFileSource::Read(void* buffer, int32_t offset, int32_t length) {
  if (!isOpen || buffer == nullptr || offset < 0 || length < 0) {
    return -1;
  }
  // Nothing at or beyond INT32_MAX belongs to the disc.
  const int32_t wanted = std::min(length, INT32_MAX - offset);
  return static_cast<int32_t>(file.ReadAt(buffer, offset, wanted));
}

}  // namespace tarnwick
