/*
 * Creates temporary folders and files for tests and reads them back. Pattern and rom files share
 * one chunked writer that asks a function for the byte at each position, so a test can compute the
 * expected byte at an offset with the same function instead of keeping a copy. Failures come back
 * as false or an empty string, and a TempDir that could not be made has an empty path.
 */
#include "support/temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace tarnwick::test {

TempDir::TempDir() {
  // A new folder of a random name; create_directory fails on one that exists.
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  std::random_device seed;
  std::mt19937_64 names(seed());
  // An existing folder makes create_directory return false, so the loop draws another name. After
  // 100 failures the path stays empty.
  for (int attempt = 0; attempt < 100 && path.empty(); ++attempt) {
    const std::filesystem::path candidate = base / ("tarnwick-test-" + std::to_string(names()));
    if (std::filesystem::create_directory(candidate, error)) {
      path = candidate.string();
    }
  }
}

TempDir::~TempDir() {
  // With an empty path there is no folder of this object to remove.
  if (!path.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
}

std::string TempDir::File(const std::string& name) const {
  return path + "/" + name;
}

uint8_t PatternByte(uint64_t position, uint8_t seed) {
  // Mix the position so that every byte of a block and the block number show.
  const uint64_t mixed = (position + seed * 0x100000001ull) * 0x9E3779B97F4A7C15ull;
  return static_cast<uint8_t>((mixed >> 32) ^ (position >> 10) ^ (position >> 16));
}

namespace {

// Writes a file of `size` bytes, each `byteAt(position)`; false on failure.
template <typename ByteAt>
bool WriteBytesFile(const std::string& filePath, uint64_t size, ByteAt byteAt) {
  std::FILE* file = std::fopen(filePath.c_str(), "wb");
  if (file == nullptr) {
    return false;
  }
  std::vector<uint8_t> chunk(1 << 16);
  bool ok = true;
  for (uint64_t done = 0; done < size && ok;) {
    // The last chunk may be short: 100,000 bytes go out as 65,536 and then 34,464. A size of 0
    // skips the loop and leaves an empty file.
    const size_t count = static_cast<size_t>(std::min<uint64_t>(chunk.size(), size - done));
    for (size_t i = 0; i < count; ++i) {
      chunk[i] = byteAt(done + i);
    }
    ok = std::fwrite(chunk.data(), 1, count, file) == count;
    done += count;
  }
  // fclose comes first in the test so that the file is closed even after a failed write; it also
  // reports errors from flushing buffered data.
  return std::fclose(file) == 0 && ok;
}

}  // namespace

bool WritePatternFile(const std::string& filePath, uint64_t size, uint8_t seed) {
  return WriteBytesFile(filePath, size,
                        [seed](uint64_t position) { return PatternByte(position, seed); });
}

uint8_t RomByte(uint64_t position, uint8_t seed) {
  constexpr uint8_t kMagic[] = {0x80, 0x37, 0x12, 0x40};
  constexpr uint64_t kTitleOffset = 0x20;
  constexpr uint64_t kTitleSize = 20;
  // The magic and the title do not depend on the seed, so roms of different seeds differ only
  // outside them.
  if (position < sizeof kMagic) {
    return kMagic[position];
  }
  if (position >= kTitleOffset && position < kTitleOffset + kTitleSize) {
    const uint64_t index = position - kTitleOffset;
    // The title field covers positions 32 to 51. The 13 characters of the title fill 32 to 44, and
    // spaces pad 45 to 51; the subtraction leaves out the terminating zero.
    return index < sizeof kRomFixtureTitle - 1 ? static_cast<uint8_t>(kRomFixtureTitle[index])
                                               : ' ';
  }
  return PatternByte(position, seed);
}

std::string RomFixtureLine(uint64_t size) {
  // Tests compare against this text, so it must change together with the logged message, including
  // the final newline.
  return "Rom \"" + std::string(kRomFixtureTitle) + "\" (big-endian .z64), " +
         std::to_string(size) + " bytes\n";
}

bool WriteRomFile(const std::string& filePath, uint64_t size, uint8_t seed) {
  return WriteBytesFile(filePath, size,
                        [seed](uint64_t position) { return RomByte(position, seed); });
}

bool MakeSparseFile(const std::string& filePath, uint64_t size) {
  // resize_file needs an existing file, so an empty one is made first; truncating also drops old
  // contents that would not read as zeros.
  std::ofstream(filePath, std::ios::binary | std::ios::trunc).close();
  std::error_code error;
  std::filesystem::resize_file(filePath, size, error);
  return !error;
}

bool WriteFile(const std::string& filePath, const std::string& bytes) {
  std::ofstream out(filePath, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::string ReadFile(const std::string& filePath) {
  std::ifstream in(filePath, std::ios::binary);
  // Stream buffer iterators copy raw bytes, whitespace and zeros included. A file that did not
  // open yields the end at once, hence an empty string.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadTextFile(const std::string& filePath) {
  std::string text;
  // Text mode turns CR LF into a single newline on Windows; on Linux the bytes pass unchanged.
  std::FILE* file = std::fopen(filePath.c_str(), "rt");
  if (file == nullptr) {
    return text;
  }
  char chunk[4096];
  size_t count;
  while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    text.append(chunk, count);
  }
  std::fclose(file);
  return text;
}

}  // namespace tarnwick::test
