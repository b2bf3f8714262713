// console-sim's checker of a read: the disc it should have brought.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace tarnwick::sim {

// The bytes a disc should hold, for checking a read: an image file (zero past
// its end), optionally with a rom laid over the rom window (0xFF past the
// rom's end).
class ExpectedDisc {
 public:
  // False with a message in Error() when a file cannot be opened.
  bool Open(const std::string& imagePath, const std::string& romPath);
  // Writes the `length` bytes expected at `offset` to `out`; false on a read error.
  bool Fill(int32_t offset, int32_t length, uint8_t* out);
  // Compares `bytes`, read at `offset`, with the expected ones. Sets
  // `mismatch` to the disc offset of the first differing byte, or -1.
  bool Compare(int32_t offset, const std::vector<uint8_t>& bytes, int64_t* mismatch);
  const std::string& Error() const { return error; }

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  using File = std::unique_ptr<std::FILE, FileCloser>;

  // Copies the file's bytes at [start, start + count) to `out`, `fill` past its end.
  bool FillFrom(std::FILE* file, int64_t fileSize, int64_t start, int64_t count, uint8_t fill,
                uint8_t* out);

  File image;
  File rom;
  int64_t imageSize = 0;
  int64_t romSize = 0;
  std::string error;
};

}  // namespace tarnwick::sim
