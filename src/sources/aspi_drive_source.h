#pragma once

#include <cstdint>

#include "sources/aspi_bus.h"
#include "sources/image_source.h"
#include "sources/scsi_sector_reader.h"

namespace tarnwick {

// The address that an "Aspi Drive" text names: three numbers read at
// positions 0, 2 and 4, each as strtol with base 0 reads it, low 8 bits kept.
struct AspiAddress {
  uint8_t adapter = 0;
  uint8_t target = 0;
  uint8_t unit = 0;
};
AspiAddress ParseAspiDriveText(const char* text);

// A disc in a drive, read with READ(10) through the ASPI library. The source
// does not know the disc's size: GetSize is 0 while open.
class AspiDriveSource final : public ImageSource {
 public:
  AspiDriveSource();
  ~AspiDriveSource() override;
  AspiDriveSource(const AspiDriveSource&) = delete;
  AspiDriveSource& operator=(const AspiDriveSource&) = delete;

  // `text` holds the drive's address as "Aspi Drive" does, e.g. "1 0 0".
  bool Open(const char* text) override;
  bool Close() override;
  int32_t GetSize() override;
  int32_t Read(void* buffer, int32_t offset, int32_t length) override;

  const AspiBus& Bus() const { return bus; }

 private:
  AspiBus bus;
  ScsiSectorReader reader;
};

}  // namespace tarnwick
