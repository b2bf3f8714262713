// 64-bit positions on the C library's streams on Linux, through ftello and fseeko.
#include "platform/file_stream.h"

#include <sys/stat.h>
#include <sys/types.h>

namespace tarnwick {

static_assert(sizeof(off_t) >= 8, "64-bit file positions are needed (_FILE_OFFSET_BITS=64)");

int64_t StreamPosition(std::FILE* stream) {
  const off_t position = ftello(stream);
  return position < 0 ? -1 : static_cast<int64_t>(position);
}

bool SeekStream(std::FILE* stream, int64_t position) {
  return position >= 0 && fseeko(stream, static_cast<off_t>(position), SEEK_SET) == 0;
}

bool SeekStreamEnd(std::FILE* stream) {
  return fseeko(stream, 0, SEEK_END) == 0;
}

bool IsFolderStream(std::FILE* stream) {
  struct stat status {};
  // A stream whose status cannot be had gives true too.
  return fstat(fileno(stream), &status) != 0 || S_ISDIR(status.st_mode);
}

}  // namespace tarnwick
