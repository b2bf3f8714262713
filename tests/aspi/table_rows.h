// Device table entries without their descriptors, for comparing tables, and what a fake node holds.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "aspi/device_table.h"

namespace tarnwick::test {

// A device table entry without its descriptor, for comparing tables.
struct TableRow {
  uint32_t adapter;
  uint32_t target;
  uint32_t lun;
  uint32_t sgNumber;
  bool operator==(const TableRow&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const TableRow& row) {
  return out << "{adapter " << row.adapter << ", target " << row.target << ", lun " << row.lun
             << ", sg" << row.sgNumber << "}";
}

inline std::vector<TableRow> Rows(const aspi::DeviceTable& table) {
  std::vector<TableRow> rows;
  for (const aspi::DeviceEntry& entry : table.Entries()) {
    rows.push_back(TableRow{entry.adapter, entry.target, entry.lun, entry.sgNumber});
  }
  return rows;
}

// What a fake node file behind a descriptor holds: the node's name.
inline std::string NodeContent(int fd) {
  char buffer[64];
  const ssize_t count = pread(fd, buffer, sizeof buffer, 0);
  return count > 0 ? std::string(buffer, static_cast<size_t>(count)) : std::string();
}

}  // namespace tarnwick::test
