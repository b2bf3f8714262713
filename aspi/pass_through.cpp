// The Linux ASPI library's own pass-through: one SG_IO ioctl.
#include "aspi/pass_through.h"

#include <sys/ioctl.h>

namespace tarnwick::aspi {

bool SgIoPassThrough::Run(int fd, sg_io_hdr_t& header) {
  return ioctl(fd, SG_IO, &header) == 0;
}

}  // namespace tarnwick::aspi
