// 64-bit positions on the C library's streams on Windows, through _ftelli64 and _fseeki64.
#include "platform/file_stream.h"

#include <sys/stat.h>
#include <sys/types.h>

namespace tarnwick {

int64_t StreamPosition(std::FILE* stream) {
  const int64_t position = _ftelli64(stream);
  return position < 0 ? -1 : position;
}

bool SeekStream(std::FILE* stream, int64_t position) {
  return position >= 0 && _fseeki64(stream, position, SEEK_SET) == 0;
}

bool SeekStreamEnd(std::FILE* stream) {
  return _fseeki64(stream, 0, SEEK_END) == 0;
}

// A stream whose status cannot be read also counts as a folder.
bool IsFolderStream(std::FILE* stream) {
  struct _stat64 status {};
  return _fstat64(_fileno(stream), &status) != 0 || (status.st_mode & _S_IFMT) == _S_IFDIR;
}

}  // namespace tarnwick
