// The build without an archive library: archives are told, never unpacked.
#include "sources/rom_archive.h"

namespace tarnwick {

bool CanUnpackArchives() {
  return false;
}

UnpackResult UnpackRom(const char*, int64_t, UnpackedRom*, const std::atomic<bool>*) {
  return UnpackResult::Unsupported;
}

}  // namespace tarnwick
