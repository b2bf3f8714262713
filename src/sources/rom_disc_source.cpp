// The rom disc: the emulator disc image with a rom spliced into its window.
#include "sources/rom_disc_source.h"

#include <utility>

#include "log/printable_text.h"
#include "platform/local_system.h"

namespace tarnwick {

std::string EmulatorImagePath(const std::string& folder) {
  // The array's size counts its closing NUL, hence the minus one: the name adds 10 characters, so
  // a folder of 1013 still passes and one of 1014 gives the empty path that Open refuses.
  if (folder.empty() || folder.size() + (sizeof EmulatorImageName - 1) > kLongestImagePath) {
    return "";
  }
  return folder + EmulatorImageName;
}

RomDiscSource::RomDiscSource(MessageSink& messageLog, std::string emulatorImagePath,
                             RomOptions romOptions, const std::atomic<bool>* stopRequest,
                             std::string whatToDo)
    : log(messageLog),
      imagePath(std::move(emulatorImagePath)),
      remedy(whatToDo.empty() ? std::string("put \"") + EmulatorImageName + "\" there"
                              : std::move(whatToDo)),
      rom(messageLog, romOptions, stopRequest) {}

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
    log.Fail("The emulator image %s could not be opened (%s); %s\n",
             PrintableText(imagePath).c_str(), ReadFailureReason(imagePath.c_str()).c_str(),
             PrintableText(remedy).c_str());
    return false;
  }
  // isOpen is still false here, so Close would skip the image; closing it by hand lets a later
  // Open start afresh.
  if (!rom.Open(path)) {
    imageFile.Close();
    return false;
  }
  disc.Open(nullptr);
  // Set only once both parts are open, since Close, Read and the size calls go by this flag alone.
  isOpen = true;
  return true;
}

bool RomDiscSource::Close() {
  if (isOpen) {
    disc.Close();
    rom.Close();
    imageFile.Close();
    isOpen = false;
  }
  return true;
}

int32_t RomDiscSource::GetSize() {
  if (!isOpen) {
    return -1;
  }
  return disc.GetSize();
}

int64_t RomDiscSource::FullSize() {
  // Asks the image file itself, whose 64-bit size is not capped at INT32_MAX as GetSize is.
  return isOpen ? imageFile.FullSize() : -1;
}

int32_t RomDiscSource::DataEnd() {
  const int32_t size = GetSize();
  // The -1 is kept apart because max would turn it into the window's end. That end is 0x2A0FA00:
  // an image of 0x1000000 bytes gives 0x2A0FA00, one of 0x3000000 its own size.
  return size < 0 ? -1 : std::max(size, RomWindowEnd);
}

int32_t RomDiscSource::Read(void* buffer, int32_t offset, int32_t length) {
  if (!isOpen) {
    return -1;
  }
  return disc.Read(buffer, offset, length);
}

}  // namespace tarnwick
