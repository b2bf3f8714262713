// The names under which a file is written before it replaces another.
#include "platform/temporary_name.h"

#include <cstring>

namespace tarnwick {

namespace {

constexpr char kMark[] = ".tmp-";

// Reads decimal digits at `position` into `value`; false without any, or with
// more than a 64-bit number holds.
bool ReadNumber(const char*& position, uint64_t* value) {
  constexpr int kMostDigits = 19;
  const char* start = position;
  *value = 0;
  while (*position >= '0' && *position <= '9') {
    if (position - start == kMostDigits) {
      return false;
    }
    *value = *value * 10 + static_cast<uint64_t>(*position++ - '0');
  }
  return position != start;
}

}  // namespace

std::string TemporaryName(const std::string& path, uint64_t process, uint64_t serial) {
  return path + kMark + std::to_string(process) + "-" + std::to_string(serial);
}

bool ReadTemporaryName(const char* name, const std::string& fileName, uint64_t* process) {
  if (name == nullptr || process == nullptr) {
    return false;
  }
  const std::string prefix = fileName + kMark;
  if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) {
    return false;
  }
  const char* position = name + prefix.size();
  uint64_t serial = 0;
  if (!ReadNumber(position, process) || *position++ != '-' || !ReadNumber(position, &serial)) {
    return false;
  }
  return *position == '\0';
}

}  // namespace tarnwick
