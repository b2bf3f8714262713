// The tests' temporary folder, and patterned, rom and sparse files written a word at a time.
#include "support/temp_dir.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

namespace {

// The pattern's word number `word`: splitmix64's finaliser over the word
// number and the seed, a bijection, so that words differ wherever and of
// whichever seed they are.
uint64_t PatternWord(uint64_t word, uint8_t seed) {
  uint64_t mixed = ((word << 8) | seed) + 0x9E3779B97F4A7C15ull;
  mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9ull;
  mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBull;
  return mixed ^ (mixed >> 31);
}

// The rom header's title: 20 bytes at 0x20.
constexpr uint64_t kRomTitleOffset = 0x20;
constexpr uint64_t kRomTitleEnd = kRomTitleOffset + 20;

// The rom fixture's header bytes: the magic, then the title padded with
// blanks; -1 where the pattern is.
int RomHeaderByte(uint64_t position) {
  constexpr uint8_t kMagic[] = {0x80, 0x37, 0x12, 0x40};
  if (position < sizeof kMagic) {
    return kMagic[position];
  }
  if (position >= kRomTitleOffset && position < kRomTitleEnd) {
    const uint64_t index = position - kRomTitleOffset;
    return index < sizeof kRomFixtureTitle - 1 ? static_cast<uint8_t>(kRomFixtureTitle[index])
                                               : ' ';
  }
  return -1;
}

}  // namespace

uint8_t PatternByte(uint64_t position, uint8_t seed) {
  // Byte i of a word is bits 8i to 8i + 7 of its value, on every host.
  return static_cast<uint8_t>(PatternWord(position / 8, seed) >> (position % 8 * 8));
}

void FillPattern(uint8_t* out, uint64_t position, size_t count, uint8_t seed) {
  size_t done = 0;
  for (; done < count && (position + done) % 8 != 0; ++done) {
    out[done] = PatternByte(position + done, seed);
  }
  for (uint64_t word = (position + done) / 8; count - done >= 8; done += 8, ++word) {
    const uint64_t value = PatternWord(word, seed);
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(out + done, &value, sizeof value);
    } else {
      for (size_t i = 0; i < 8; ++i) {
        out[done + i] = static_cast<uint8_t>(value >> (8 * i));
      }
    }
  }
  for (; done < count; ++done) {
    out[done] = PatternByte(position + done, seed);
  }
}

std::vector<uint8_t> PatternBytes(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  FillPattern(bytes.data(), 0, size, seed);
  return bytes;
}

namespace {

// Writes a file of `size` bytes that `fill(out, position, count)` gives, in
// chunks; false on failure.
template <typename Fill>
bool WriteFilledFile(const std::string& filePath, uint64_t size, Fill fill) {
  std::FILE* file = std::fopen(filePath.c_str(), "wb");
  if (file == nullptr) {
    return false;
  }
  std::vector<uint8_t> chunk(1 << 16);
  bool ok = true;
  for (uint64_t done = 0; done < size && ok;) {
    const size_t count = static_cast<size_t>(std::min<uint64_t>(chunk.size(), size - done));
    fill(chunk.data(), done, count);
    ok = std::fwrite(chunk.data(), 1, count, file) == count;
    done += count;
  }
  return std::fclose(file) == 0 && ok;
}

}  // namespace

bool WritePatternFile(const std::string& filePath, uint64_t size, uint8_t seed) {
  return WriteFilledFile(filePath, size, [seed](uint8_t* out, uint64_t position, size_t count) {
    FillPattern(out, position, count, seed);
  });
}

uint8_t RomByte(uint64_t position, uint8_t seed) {
  const int header = RomHeaderByte(position);
  return header >= 0 ? static_cast<uint8_t>(header) : PatternByte(position, seed);
}

void FillRom(uint8_t* out, uint64_t position, size_t count, uint8_t seed) {
  FillPattern(out, position, count, seed);
  for (uint64_t at = position; at < kRomTitleEnd && at - position < count; ++at) {
    if (const int header = RomHeaderByte(at); header >= 0) {
      out[at - position] = static_cast<uint8_t>(header);
    }
  }
}

std::string RomFixtureLine(uint64_t size) {
  // Tests compare against this text, so it must change together with the logged message, including
  // the final newline.
  return "Rom \"" + std::string(kRomFixtureTitle) + "\" (big-endian .z64), " +
         std::to_string(size) + " bytes\n";
}

bool WriteRomFile(const std::string& filePath, uint64_t size, uint8_t seed) {
  return WriteFilledFile(filePath, size, [seed](uint8_t* out, uint64_t position, size_t count) {
    FillRom(out, position, count, seed);
  });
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
