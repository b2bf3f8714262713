// Times a 100 MiB rom disc read that spans the rom window (a cache fill)
// against one plain fread of as many bytes, both from the page cache.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "pattern_file.h"
#include "platform/program_directory.h"
#include "sources/rom_disc_source.h"
#include "support/recording_sink.h"

namespace tarnwick {
namespace {

constexpr int64_t MiB = 1 << 20;
constexpr int64_t ImageSize = 140 * MiB;
constexpr int64_t RomSize = 32 * MiB;
constexpr int32_t FillLength = static_cast<int32_t>(100 * MiB);
// Starts before the window and ends after it: image, rom, image.
constexpr int32_t FillOffset = static_cast<int32_t>(4 * MiB);
constexpr int Runs = 10;

// Files made for the run, removed when it ends however it ends.
class Fixtures {
 public:
  ~Fixtures() {
    for (const std::string& path : paths) {
      std::remove(path.c_str());
    }
  }

  // A rom opens only with its magic: `rom` gives the file the big-endian one.
  bool Write(const std::string& path, int64_t size, uint8_t salt, bool rom = false) {
    paths.push_back(path);
    static constexpr uint8_t kMagic[] = {0x80, 0x37, 0x12, 0x40};
    return bench::WritePatternFile(path, size, [salt, rom](uint64_t position) {
      if (rom && position < std::size(kMagic)) {
        return kMagic[position];
      }
      return static_cast<uint8_t>((position * 131) ^ (position >> 12) ^ salt);
    });
  }

 private:
  std::vector<std::string> paths;
};

// Reads a whole file once so that the timed reads find it in the page cache.
bool Warm(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return false;
  }
  std::vector<uint8_t> chunk(4 * MiB);
  while (std::fread(chunk.data(), 1, chunk.size(), file) == chunk.size()) {
  }
  return std::fclose(file) == 0;
}

template <typename Work>
double Seconds(Work work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return (values[middle - 1] + values[middle]) / 2;
}

int Run() {
  char directory[1024];
  if (!GetProgramDirectory(directory, sizeof directory)) {
    std::fprintf(stderr, "rom fill: no program directory\n");
    return 1;
  }
  const std::string imagePath = std::string(directory) + EmulatorImageName;
  const std::string romPath = std::string(directory) + "rom_fill_bench.rom";
  Fixtures fixtures;
  if (!fixtures.Write(imagePath, ImageSize, 0x3C) ||
      !fixtures.Write(romPath, RomSize, 0xA5, true) || !Warm(imagePath) || !Warm(romPath)) {
    std::fprintf(stderr, "rom fill: cannot write the fixtures in %s\n", directory);
    return 1;
  }

  test::RecordingSink log;
  RomDiscSource source(log, imagePath);
  std::FILE* plain = std::fopen(imagePath.c_str(), "rb");
  const bool opened = source.Open(romPath.c_str());
  std::fputs(log.Text().c_str(), stderr);
  if (!opened || plain == nullptr) {
    std::fprintf(stderr, "rom fill: cannot open the fixtures\n");
    if (plain != nullptr) {
      std::fclose(plain);
    }
    return 1;
  }
  // Allocated and touched once, so that page faults stay out of the timing.
  std::vector<uint8_t> buffer(static_cast<size_t>(FillLength), 0);
  if (source.Read(buffer.data(), FillOffset, FillLength) != FillLength) {
    std::fprintf(stderr, "rom fill: short read\n");
    std::fclose(plain);
    return 1;
  }

  // Taken in turns, so that neither side gets the quieter moments.
  std::vector<double> romSeconds;
  std::vector<double> freadSeconds;
  for (int run = 0; run < Runs; ++run) {
    romSeconds.push_back(Seconds([&] { source.Read(buffer.data(), FillOffset, FillLength); }));
    freadSeconds.push_back(Seconds([&] {
      fseeko(plain, FillOffset, SEEK_SET);
      if (std::fread(buffer.data(), 1, buffer.size(), plain) != buffer.size()) {
        std::fprintf(stderr, "rom fill: short fread\n");
      }
    }));
  }
  std::fclose(plain);

  const double romRate = FillLength / Median(romSeconds) / 1e6;
  const double freadRate = FillLength / Median(freadSeconds) / 1e6;
  std::printf("rom fill: 100 MiB read %.0f MB/s, fread %.0f MB/s, ratio %.2f (target >= 0.80)\n",
              romRate, freadRate, romRate / freadRate);
  return 0;
}

}  // namespace
}  // namespace tarnwick

int main() {
  return tarnwick::Run();
}
