// The full size, block count and data end that every image source gives by default.
#include "sources/image_source.h"

namespace tarnwick {

int64_t ImageSource::FullSize() {
  return GetSize();
}

int32_t ImageSource::GetBlockCount() {
  if (!isOpen) {
    return -1;
  }
  const int32_t size = GetSize();
  if (size == -1) {
    return -1;
  }
  return size / 512;
}

int32_t ImageSource::DataEnd() {
  return GetSize();
}

}  // namespace tarnwick
