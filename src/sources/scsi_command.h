// One SCSI command and ScsiTransport, which executes it on a drive.
#pragma once

#include <cstdint>

namespace tarnwick {

// One SCSI command as the drive transports execute it.
struct ScsiCommand {
  uint8_t cdb[16] = {};           // command descriptor block
  uint8_t cdbLength = 0;          // bytes of `cdb` that count; a transport cuts it to 16
  uint8_t direction = 0;          // the transport's own value for the data direction
  uint8_t* dataBuffer = nullptr;  // where the data goes
  uint32_t transferLength = 0;    // bytes to move
};

// What executes a command on a drive: the ASPI bus or the pass-through device.
class ScsiTransport {
 public:
  // True when the command completed and its data stands in the data buffer.
  virtual bool ExecuteCommand(const ScsiCommand& command) = 0;

 protected:
  ScsiTransport() = default;
  ~ScsiTransport() = default;
};

}  // namespace tarnwick
