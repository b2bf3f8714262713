// 64-bit positions on the C library's byte streams, and whether a stream is a folder.
#pragma once

#include <cstdint>
#include <cstdio>

namespace tarnwick {

// 64-bit positions on the C library's byte streams, so that files of 2 GiB
// and more neither wrap nor fail.

// The stream's position, or -1.
int64_t StreamPosition(std::FILE* stream);
// Moves to `position` from the start; false on failure.
bool SeekStream(std::FILE* stream, int64_t position);
// Moves to the end; false on failure.
bool SeekStreamEnd(std::FILE* stream);
// Whether the stream was opened on a folder, which opens for reading here but
// holds no bytes.
bool IsFolderStream(std::FILE* stream);

}  // namespace tarnwick
