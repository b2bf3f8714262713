// Parsers of sysfs texts: a SCSI address "H:C:T:L", a device type, an "sgN" or "srN" name.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarnwick::aspi {

// A kernel SCSI address, H:C:T:L.
struct KernelScsiAddress {
  uint32_t host = 0;
  uint32_t channel = 0;
  uint64_t target = 0;
  uint64_t lun = 0;
};

// "H:C:T:L" as the name of a device's scsi_device entry gives it: four
// decimal numbers; host and channel fit 32 bits, as in the kernel.
bool ParseScsiAddress(std::string_view text, KernelScsiAddress& address);

// A peripheral device type attribute: decimal digits, then an optional
// newline.
bool ParseDeviceType(std::string_view text, uint32_t& type);

// The number N of a SCSI generic node's name "sgN".
bool ParseSgName(std::string_view name, uint32_t& number);

// The number N of a CD-ROM block node's name "srN".
bool ParseBlockName(std::string_view name, uint32_t& number);

// A device number attribute ("dev"): "MAJOR:MINOR", then an optional newline.
bool ParseDeviceNumber(std::string_view text, uint32_t& major, uint32_t& minor);

}  // namespace tarnwick::aspi
