#include "sources/rom_disc_source.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/local_system.h"

namespace tarnwick {

std::string EmulatorImagePath(const std::string& folder) {
  if (folder.empty() || folder.size() + (sizeof EmulatorImageName - 1) > kLongestImagePath) {
    return "";
  }
  return folder + EmulatorImageName;
}

RomDiscSource::RomDiscSource(MessageSink& messageLog, std::string emulatorImagePath)
    : log(messageLog), imagePath(std::move(emulatorImagePath)) {}

RomDiscSource::~RomDiscSource() {
  Close();
}

bool RomDiscSource::Open(const char* path) {
  if (isOpen) {
    return true;
  }
  if (path == nullptr) {
    return false;
  }
  // No folder to look in, as when the program's own could not be had.
  if (imagePath.empty()) {
    return false;
  }
  if (!imageFile.Open(imagePath.c_str())) {
    log.Fail("Error opening N64 Disc file\n");
    log.Fail("The emulator image %s could not be opened (%s); put \"%s\" there\n",
             imagePath.c_str(), ReadFailureReason(imagePath.c_str()).c_str(), EmulatorImageName);
    return false;
  }
  if (!romFile.Open(path)) {
    log.Fail("Error opening N64 Rom file\n");
    if (path[0] == '\0') {
      log.Fail("No rom is chosen: \"N64 Rom Name\" is empty; choose the rom to serve\n");
    } else {
      log.Fail("The rom %s (\"N64 Rom Name\") could not be opened (%s)\n", path,
               ReadFailureReason(path).c_str());
    }
    imageFile.Close();
    return false;
  }
  // A rom that cannot be measured (a pipe, say) cannot be read by offset.
  const int32_t size = romFile.GetSize();
  if (size < 0) {
    log.Fail("Error opening N64 Rom file\n");
    log.Fail("The size of the rom %s (\"N64 Rom Name\") cannot be read: choose a rom file\n", path);
    romFile.Close();
    imageFile.Close();
    return false;
  }
  if (size > RomWindowSize) {
    log.Fail("Error Rom is too big\n");
    log.Fail("The rom %s is %d bytes; at most %d bytes (32 MiB) fit the disc's rom window\n", path,
             static_cast<int>(size), static_cast<int>(RomWindowSize));
    imageFile.Close();
    romFile.Close();
    return false;
  }
  romSize = size;
  isOpen = true;
  return true;
}

bool RomDiscSource::Close() {
  if (isOpen) {
    romFile.Close();
    imageFile.Close();
    romSize = 0;
    isOpen = false;
  }
  return true;
}

int32_t RomDiscSource::GetSize() {
  if (!isOpen) {
    return -1;
  }
  return imageFile.GetSize();
}

int32_t RomDiscSource::Read(void* buffer, int32_t offset, int32_t length) {
  if (!isOpen || buffer == nullptr || offset < 0 || length < 0) {
    return -1;
  }
  auto* bytes = static_cast<uint8_t*>(buffer);
  // In 64 bits: a request may end beyond 2^31.
  const int64_t start = offset;
  const int64_t end = start + length;
  // Reads image bytes [from, to) to `target`; the image source delivers
  // nothing at or beyond INT32_MAX. -1 when the image fails.
  auto readImage = [this](uint8_t* target, int64_t from, int64_t to) -> int32_t {
    const int64_t reachable = std::min<int64_t>(to, INT32_MAX);
    if (reachable <= from) {
      return 0;
    }
    return imageFile.Read(target, static_cast<int32_t>(from),
                          static_cast<int32_t>(reachable - from));
  };

  if (end <= RomWindowStart || start >= RomWindowEnd) {
    return readImage(bytes, start, end);
  }

  const int64_t windowFrom = std::max<int64_t>(start, RomWindowStart);
  const int64_t windowTo = std::min<int64_t>(end, RomWindowEnd);
  const int64_t before = windowFrom - start;
  const int32_t window = static_cast<int32_t>(windowTo - windowFrom);

  // An image that ends before the window leaves a gap, which reads as zeros
  // as bytes past an image's end do; the window's bytes then still count
  // where they stand.
  // A failed read of either file fails the whole read: its bytes are not
  // the disc's, whatever the other pieces hold.
  const int32_t imageBefore = readImage(bytes, start, windowFrom);
  if (imageBefore < 0) {
    return -1;
  }
  if (imageBefore < before) {
    std::memset(bytes + imageBefore, 0, static_cast<size_t>(before - imageBefore));
  }
  // Whatever the rom does not supply past its end reads as 0xFF.
  uint8_t* windowBytes = bytes + before;
  const int32_t fromRom =
      romFile.Read(windowBytes, static_cast<int32_t>(windowFrom - RomWindowStart), window);
  if (fromRom < 0) {
    return -1;
  }
  std::memset(windowBytes + fromRom, 0xFF, static_cast<size_t>(window - fromRom));
  const int32_t imageAfter = readImage(windowBytes + window, windowTo, end);
  if (imageAfter < 0) {
    return -1;
  }
  return static_cast<int32_t>(before) + window + imageAfter;
}

}  // namespace tarnwick
