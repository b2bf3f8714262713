// ImageFileSource: a disc image in a plain file, read through one buffered stream.
#pragma once

#include <cstdio>
#include <memory>

#include "sources/image_source.h"

namespace tarnwick {

// A disc image in a plain file, read through one buffered stream.
//
// Offsets are signed 32-bit, so the disc ends at INT32_MAX bytes at most: a
// larger file reports INT32_MAX as its size and its bytes from there on are
// never delivered.
class ImageFileSource final : public ImageSource {
 public:
  ImageFileSource() = default;
  ~ImageFileSource() override;
  ImageFileSource(const ImageFileSource&) = delete;
  ImageFileSource& operator=(const ImageFileSource&) = delete;

  // `path` names the image file; it is opened in byte mode. A folder is
  // refused.
  bool Open(const char* path) override;
  bool Close() override;
  // Leaves the read position as it was.
  int32_t GetSize() override;
  // Seeks to `offset`, then one stream read; 0 when the stream cannot be
  // positioned there, so a byte never comes from the wrong place. -1 when the
  // file fails to deliver its bytes (an I/O error), even after some of them;
  // a short count only at the file's end.
  int32_t Read(void* buffer, int32_t offset, int32_t length) override;

 private:
  struct StreamCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  std::unique_ptr<std::FILE, StreamCloser> stream;
};

}  // namespace tarnwick
