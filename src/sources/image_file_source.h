// ImageFileSource: a disc image in a plain file, read at each request's own offset.
#pragma once

#include <cstdint>

#include "platform/positioned_file.h"
#include "sources/image_source.h"

namespace tarnwick {

// A disc image in a plain file. Every read is one positioned read of the
// bytes it asks for, with no stream buffer: a read fetches no neighbouring
// bytes, and so fails only on its own, and sizing and reads share no
// position.
//
// Offsets are signed 32-bit, so the disc ends at INT32_MAX bytes at most: a
// larger file reports INT32_MAX as its size (FullSize tells the file's own)
// and its bytes from there on are never delivered.
class ImageFileSource final : public ImageSource {
 public:
  ImageFileSource() = default;
  ~ImageFileSource() override;
  ImageFileSource(const ImageFileSource&) = delete;
  ImageFileSource& operator=(const ImageFileSource&) = delete;

  // `path` names the image file, opened for reading. A folder is refused.
  bool Open(const char* path) override;
  bool Close() override;
  // At most INT32_MAX; -1 for a file without a size (a pipe).
  int32_t GetSize() override;
  // The file's size, 2 GiB and more included.
  int64_t FullSize() override;
  // One positioned read: a short count only at the file's end, -1 when the
  // file fails to deliver its bytes (an I/O error, even after some of them)
  // or cannot be read at an offset (a pipe), so a byte never comes from the
  // wrong place.
  int32_t Read(void* buffer, int32_t offset, int32_t length) override;

 private:
  PositionedFile file;
};

}  // namespace tarnwick
