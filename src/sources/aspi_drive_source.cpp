// The disc in a drive read through ASPI: the "Aspi Drive" address read and the bus opened on it.
#include "sources/aspi_drive_source.h"

#include <cstdlib>
#include <cstring>

namespace tarnwick {
namespace {

// The number at `position` of `text`, as strtol with base 0 reads it; 0 when
// the text ends before it.
uint8_t NumberAt(const char* text, size_t length, size_t position) {
  if (position >= length) {
    return 0;
  }
  return static_cast<uint8_t>(std::strtol(text + position, nullptr, 0));
}

}  // namespace

AspiAddress ParseAspiDriveText(const char* text) {
  AspiAddress address;
  if (text == nullptr) {
    return address;
  }
  const size_t length = std::strlen(text);
  // "1 3 0" gives 1, 3 and 0. "1 3" has 3 characters, so position 4 lies past its end and the unit
  // is 0.
  address.adapter = NumberAt(text, length, 0);
  address.target = NumberAt(text, length, 2);
  address.unit = NumberAt(text, length, 4);
  return address;
}

AspiDriveSource::AspiDriveSource() : DriveSource(bus, aspi::SRB_DIR_IN) {}

AspiDriveSource::~AspiDriveSource() {
  // Called here because the base destructor could no longer reach this class's ReleaseTransport.
  Close();
  bus.Close();
}

bool AspiDriveSource::Open(const char* text) {
  if (isOpen) {
    return true;
  }
  if (text == nullptr) {
    return false;
  }
  const AspiAddress address = ParseAspiDriveText(text);
  isOpen = bus.Open(address.adapter, address.target, address.unit);
  return isOpen;
}

void AspiDriveSource::ReleaseTransport() {
  bus.Close();
}

}  // namespace tarnwick
