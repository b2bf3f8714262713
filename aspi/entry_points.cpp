// The library's only exports: the two ASPI entry points, over the system's
// sysfs and SG_IO. The state lives in a static object, so the descriptors it
// holds close when the library is unloaded.

#include <cstdint>

#include "aspi/aspi_library.h"
#include "aspi/pass_through.h"
#include "aspi/sysfs_scan.h"

#define TARNWICK_ASPI_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

tarnwick::aspi::SgIoPassThrough sgIo;
tarnwick::aspi::AspiLibrary library(tarnwick::aspi::SystemSysfsRoot, tarnwick::aspi::SystemDevRoot,
                                    sgIo);

}  // namespace

TARNWICK_ASPI_EXPORT uint32_t GetASPI32SupportInfo() {
  return library.SupportInfo();
}

TARNWICK_ASPI_EXPORT uint32_t SendASPI32Command(void* requestBlock) {
  return library.Send(requestBlock);
}
