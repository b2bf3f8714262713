// Runs one prepared SG_IO request on a node: the kernel's runner, or a test's fake.
#pragma once

#include <scsi/sg.h>

namespace tarnwick::aspi {

// Runs one prepared SG_IO request on a node's descriptor. The library's own
// runner hands it to the kernel; tests use fakes.
class PassThrough {
 public:
  virtual ~PassThrough() = default;
  // False when the request could not be run at all; otherwise the header
  // holds the kernel's result.
  virtual bool Run(int fd, sg_io_hdr_t& header) = 0;
};

// The kernel's SG_IO.
class SgIoPassThrough final : public PassThrough {
 public:
  bool Run(int fd, sg_io_hdr_t& header) override;
};

}  // namespace tarnwick::aspi
