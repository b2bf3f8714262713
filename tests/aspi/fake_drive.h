// FakeDrive: a stand-in for SG_IO that records each request and answers as configured.
#pragma once

#include <scsi/sg.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "aspi/pass_through.h"
#include "table_rows.h"

namespace tarnwick::test {

// Stands in for SG_IO: records the request and the node that it reached,
// then answers as configured, writing sense and data as the kernel would.
class FakeDrive final : public aspi::PassThrough {
 public:
  bool Run(int fd, sg_io_hdr_t& header) override {
    ++calls;
    request = header;
    node = NodeContent(fd);
    cdb.assign(header.cmdp, header.cmdp + header.cmd_len);
    if (!succeeds) {
      return false;
    }
    header.host_status = hostStatus;
    header.driver_status = driverStatus;
    header.status = status;
    header.sb_len_wr = static_cast<unsigned char>(std::min<size_t>(sense.size(), header.mx_sb_len));
    if (header.sb_len_wr > 0) {
      std::memcpy(header.sbp, sense.data(), header.sb_len_wr);
    }
    header.resid = residual;
    if (header.dxfer_direction == SG_DXFER_FROM_DEV) {
      std::memset(header.dxferp, DataByte, header.dxfer_len - static_cast<unsigned>(residual));
    }
    return true;
  }

  static constexpr uint8_t DataByte = 0x5A;

  // The answer.
  bool succeeds = true;
  unsigned short hostStatus = 0;
  unsigned short driverStatus = 0;
  unsigned char status = 0;
  int residual = 0;
  std::vector<uint8_t> sense;

  // The last request.
  int calls = 0;
  sg_io_hdr_t request{};
  std::string node;
  std::vector<uint8_t> cdb;
};

}  // namespace tarnwick::test
