// Writes a fixture for the resource embedding: `length` bytes in which, from
// 256 bytes on, every byte value occurs (zero, line ends, quotes, backslash
// and the list separator of CMake among them).
//   write_resource_fixture <path> <length>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: write_resource_fixture <path> <length>\n");
    return 2;
  }
  const long length = std::strtol(argv[2], nullptr, 10);
  std::FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr || length < 0) {
    return 1;
  }
  bool written = true;
  for (long i = 0; i < length && written; ++i) {
    // 37 is odd, so 256 neighbours give 256 different values.
    written = std::fputc(static_cast<int>((i * 37 + 11) & 0xFF), file) != EOF;
  }
  return std::fclose(file) == 0 && written ? 0 : 1;
}
