// Times the rom library's scan of 2,000 roms and its check for a change
// (Refresh without force) beside a plain walk of the same folders.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "control/rom_library.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int Folders = 40;
constexpr int RomsPerFolder = 50;
constexpr size_t RomSize = 4096;
constexpr int Runs = 20;

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// Sorts the times of Runs calls and returns the one at index size / 2: with 20 runs that is index
// 10, the upper of the two middle values rather than their mean. Runs must be at least 1, or the
// index falls outside the vector.
template <typename Work>
double Median(Work work) {
  std::vector<double> times;
  for (int run = 0; run < Runs; ++run) {
    const Clock::time_point start = Clock::now();
    work();
    times.push_back(Milliseconds(Clock::now() - start));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Builds the rom in memory as zeros, then puts the magic at offset 0 and the title at 0x20. The
// folder must already exist, since opening the stream does not create it.
bool WriteRom(const fs::path& path, int number) {
  std::string rom(RomSize, '\0');
  const char magic[] = {'\x80', '\x37', '\x12', '\x40'};
  std::copy(magic, magic + 4, rom.begin());
  const std::string title = "GAME " + std::to_string(number);
  std::copy(title.begin(), title.end(), rom.begin() + 0x20);
  std::ofstream out(path, std::ios::binary);
  out.write(rom.data(), static_cast<std::streamsize>(rom.size()));
  return static_cast<bool>(out);
}

int Run() {
  const fs::path root = fs::temp_directory_path() / "tarnwick-rom-library-bench";
  std::error_code error;
  // Clears what a run that ended early left behind, so that the scan finds only the files written
  // below. With the error code, a failure here does not throw.
  fs::remove_all(root, error);
  for (int folder = 0; folder < Folders; ++folder) {
    const fs::path sub = root / ("folder " + std::to_string(folder));
    fs::create_directories(sub);
    for (int rom = 0; rom < RomsPerFolder; ++rom) {
      // The factor 100 exceeds RomsPerFolder, so no two titles match: folder 7, rom 3 gives 703,
      // and the highest is 3949, below the 9999 used later.
      if (!WriteRom(sub / ("game " + std::to_string(rom) + ".z64"), folder * 100 + rom)) {
        std::printf("cannot write the roms under %s\n", root.string().c_str());
        return 1;
      }
    }
  }
  RomLibrary library;
  const Clock::time_point start = Clock::now();
  library.SetFolder(root.string());
  const double scan = Milliseconds(Clock::now() - start);
  const size_t listed = library.Listing().entries.size();

  // Must run before anything else is written under the root, or the first call would have a change
  // to find.
  const double unchanged = Median([&library] { library.Refresh(false); });
  const double forced = Median([&library] { library.Refresh(true); });
  // The baseline: every entry of every folder named and its data read once.
  const double walk = Median([&root] {
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      files += entry.is_regular_file() ? 1 : 0;
    }
    if (files == 0) {
      std::printf("no files\n");
    }
  });
  // Read after the forced rescans, so that whatever they did to the generation is already counted.
  const uint64_t before = library.Listing().generation;
  WriteRom(root / "folder 7" / "added.z64", 9999);
  const Clock::time_point added = Clock::now();
  library.Refresh(false);
  const double changed = Milliseconds(Clock::now() - added);
  // Exactly one step counts as seen: a generation that stayed put or moved twice makes the program
  // exit with 1.
  const bool seen = library.Listing().generation == before + 1;

  std::printf("roms listed: %zu in %d folders (%zu bytes each)\n", listed, Folders, RomSize);
  std::printf("first scan: %.2f ms; forced rescan (median of %d): %.2f ms\n", scan, Runs, forced);
  std::printf("Refresh(false), nothing changed (median): %.3f ms = %.2f x a plain walk (%.3f ms)\n",
              unchanged, unchanged / walk, walk);
  std::printf("Refresh(false) after one file was added: %.2f ms, %s\n", changed,
              seen ? "seen" : "NOT SEEN");
  fs::remove_all(root, error);
  return seen ? 0 : 1;
}

}  // namespace
}  // namespace tarnwick

int main() {
  return tarnwick::Run();
}
