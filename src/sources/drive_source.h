// DriveSource: the base of the drive sources, reading through a sector reader over a transport.
#pragma once

#include <cstdint>

#include "sources/image_source.h"
#include "sources/scsi_command.h"
#include "sources/scsi_sector_reader.h"

namespace tarnwick {

// What the two drive sources share: reads through the sector reader over
// their transport, and a disc size they do not know (GetSize is 0 while
// open, so GetBlockCount is 0 too).
class DriveSource : public ImageSource {
 public:
  // True when closed; otherwise marks the source closed and releases the
  // transport.
  bool Close() final;
  int32_t GetSize() final;
  int32_t Read(void* buffer, int32_t offset, int32_t length) final;

 protected:
  // `transport` is the derived source's own and must outlive the reader's
  // use of it; `dataIn` is its value for the data-in direction.
  DriveSource(ScsiTransport& transport, uint8_t dataIn) : reader(transport, dataIn) {}
  ~DriveSource() override = default;

  // Releases what Open acquired on the transport.
  virtual void ReleaseTransport() = 0;

 private:
  ScsiSectorReader reader;
};

}  // namespace tarnwick
