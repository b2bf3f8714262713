// AspiDriveSource: a disc in a drive read with READ(10) through the ASPI library.
#pragma once

#include <cstdint>

#include "sources/aspi_bus.h"
#include "sources/drive_source.h"

namespace tarnwick {

// The address that an "Aspi Drive" text names: three numbers read at
// positions 0, 2 and 4, each as strtol with base 0 reads it, low 8 bits kept.
struct AspiAddress {
  uint8_t adapter = 0;
  uint8_t target = 0;
  uint8_t unit = 0;
};
AspiAddress ParseAspiDriveText(const char* text);

// A disc in a drive, read with READ(10) through the ASPI library.
class AspiDriveSource final : public DriveSource {
 public:
  AspiDriveSource();
  ~AspiDriveSource() override;
  AspiDriveSource(const AspiDriveSource&) = delete;
  AspiDriveSource& operator=(const AspiDriveSource&) = delete;

  // `text` holds the drive's address as "Aspi Drive" does, e.g. "1 0 0".
  bool Open(const char* text) override;

  const AspiBus& Bus() const { return bus; }

 private:
  void ReleaseTransport() override;

  AspiBus bus;
};

}  // namespace tarnwick
