// console-sim's checker of a read: an image file with a rom laid over the rom window.
#include "expected_disc.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "sources/disc_layout.h"

namespace tarnwick::sim {

bool ExpectedDisc::Open(const std::string& imagePath, const std::string& romPath) {
  error.clear();
  image.reset(std::fopen(imagePath.c_str(), "rb"));
  if (image == nullptr || std::fseek(image.get(), 0, SEEK_END) != 0 ||
      (imageSize = ftello(image.get())) < 0) {
    error = "cannot open image " + imagePath + ": " + std::strerror(errno);
    image.reset();
    return false;
  }
  rom.reset();
  romSize = 0;
  if (!romPath.empty()) {
    rom.reset(std::fopen(romPath.c_str(), "rb"));
    if (rom == nullptr || std::fseek(rom.get(), 0, SEEK_END) != 0 ||
        (romSize = ftello(rom.get())) < 0) {
      error = "cannot open rom " + romPath + ": " + std::strerror(errno);
      rom.reset();
      image.reset();
      return false;
    }
  }
  return true;
}

bool ExpectedDisc::FillFrom(std::FILE* file, int64_t fileSize, int64_t start, int64_t count,
                            uint8_t fill, uint8_t* out) {
  const int64_t present = std::clamp<int64_t>(fileSize - start, 0, count);
  if (present > 0) {
    if (fseeko(file, static_cast<off_t>(start), SEEK_SET) != 0 ||
        std::fread(out, 1, static_cast<size_t>(present), file) != static_cast<size_t>(present)) {
      error = std::string("read error: ") + std::strerror(errno);
      return false;
    }
  }
  std::memset(out + present, fill, static_cast<size_t>(count - present));
  return true;
}

bool ExpectedDisc::Fill(int32_t offset, int32_t length, uint8_t* out) {
  if (image == nullptr || out == nullptr || offset < 0 || length < 0) {
    error = "nothing to compare with";
    return false;
  }
  const int64_t end = int64_t{offset} + length;
  int64_t at = offset;
  while (at < end) {
    uint8_t* to = out + (at - offset);
    if (rom != nullptr && at >= RomWindowStart && at < RomWindowEnd) {
      const int64_t count = std::min<int64_t>(end, RomWindowEnd) - at;
      if (!FillFrom(rom.get(), romSize, at - RomWindowStart, count, 0xFF, to)) {
        return false;
      }
      at += count;
    } else {
      const int64_t stop =
          (rom != nullptr && at < RomWindowStart) ? std::min<int64_t>(end, RomWindowStart) : end;
      if (!FillFrom(image.get(), imageSize, at, stop - at, 0, to)) {
        return false;
      }
      at = stop;
    }
  }
  return true;
}

bool ExpectedDisc::Compare(int32_t offset, const std::vector<uint8_t>& bytes, int64_t* mismatch) {
  if (mismatch == nullptr || offset < 0 || bytes.size() > static_cast<size_t>(INT32_MAX - offset)) {
    error = "nothing to compare";
    return false;
  }
  *mismatch = -1;
  constexpr int32_t kPiece = 1 << 20;
  std::vector<uint8_t> expected;
  const int32_t total = static_cast<int32_t>(bytes.size());
  for (int32_t done = 0; done < total; done += kPiece) {
    const int32_t count = std::min(kPiece, total - done);
    expected.resize(static_cast<size_t>(count));
    if (!Fill(offset + done, count, expected.data())) {
      return false;
    }
    const auto differs = std::mismatch(expected.begin(), expected.end(), bytes.begin() + done);
    if (differs.first != expected.end()) {
      *mismatch = int64_t{offset} + done + (differs.first - expected.begin());
      return true;
    }
  }
  return true;
}

}  // namespace tarnwick::sim
