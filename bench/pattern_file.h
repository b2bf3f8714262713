// Writes the benchmarks' generated images: a file whose every byte is a
// function of its position.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tarnwick::bench {

// Writes `size` bytes to `path`, byte i being `byteAt(i)`, a MiB at a time;
// false when the file cannot be written.
template <typename ByteAt>
bool WritePatternFile(const std::string& path, int64_t size, ByteAt byteAt) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return false;
  }
  std::vector<uint8_t> chunk(1 << 20);
  bool ok = true;
  for (int64_t done = 0; done < size && ok; done += static_cast<int64_t>(chunk.size())) {
    for (size_t i = 0; i < chunk.size(); ++i) {
      chunk[i] = byteAt(static_cast<uint64_t>(done) + i);
    }
    ok = std::fwrite(chunk.data(), 1, chunk.size(), file) == chunk.size();
  }
  return std::fclose(file) == 0 && ok;
}

}  // namespace tarnwick::bench
