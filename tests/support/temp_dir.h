// TempDir: a fresh folder removed with its contents, and the patterned fixture files written in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick::test {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path; }
  // The path ending in the separator, as a session's folders are given.
  std::string Folder() const { return path + "/"; }
  // Path of a file inside the folder.
  std::string File(const std::string& name) const;

 private:
  std::string path;
};

// The byte that patterned fixtures hold at `position`. Each 8-byte word (at
// positions 0, 8, 16, ...) is a bijective hash of its index and the seed, so
// no two words of any positions or seeds are alike: a shifted, misplaced or
// other fixture's range of a word or more shows.
uint8_t PatternByte(uint64_t position, uint8_t seed = 0);

// Puts the `count` pattern bytes from `position` on into `out`, a word at a
// time: what a fixture of megabytes costs is a hash per word, not a call per
// byte.
void FillPattern(uint8_t* out, uint64_t position, size_t count, uint8_t seed = 0);

// Patterned bytes [0, size).
std::vector<uint8_t> PatternBytes(size_t size, uint8_t seed = 0);

// Writes a file of `size` patterned bytes; false on failure.
bool WritePatternFile(const std::string& path, uint64_t size, uint8_t seed = 0);

// The byte that a rom fixture of WriteRomFile holds at `position`: the
// big-endian rom magic 80 37 12 40 in its first four bytes, the title
// kRomFixtureTitle in the header's, the pattern elsewhere.
uint8_t RomByte(uint64_t position, uint8_t seed = 0);
inline constexpr char kRomFixtureTitle[] = "TARNWICK TEST";

// Puts the `count` rom fixture bytes from `position` on into `out`.
void FillRom(uint8_t* out, uint64_t position, size_t count, uint8_t seed = 0);

// The line that opening a WriteRomFile rom of `size` bytes logs.
std::string RomFixtureLine(uint64_t size);

// Writes a patterned rom of `size` bytes that opens as a big-endian rom;
// false on failure.
bool WriteRomFile(const std::string& path, uint64_t size, uint8_t seed = 0);

// Writes a file of `size` bytes that read as zeros, sparse where the file
// system allows; false on failure.
bool MakeSparseFile(const std::string& path, uint64_t size);

// Writes raw bytes; false on failure.
bool WriteFile(const std::string& path, const std::string& bytes);

// Reads a whole file; empty on failure.
std::string ReadFile(const std::string& path);

// Reads a whole text file as the system's text mode does, lines ending in
// "\n" on every system; empty on failure.
std::string ReadTextFile(const std::string& path);

}  // namespace tarnwick::test
