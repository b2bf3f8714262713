// The names under which a file is written before it replaces another.
#pragma once

#include <cstdint>
#include <string>

namespace tarnwick {

// `path` ".tmp-<process>-<serial>": the name a save of process `process`
// writes beside `path`, unique with a serial counted within that process.
std::string TemporaryName(const std::string& path, uint64_t process, uint64_t serial);

// Whether `name` (a name in a folder, without the folder) is such a name for
// the file named `fileName` in the same folder; its process goes to `process`.
bool ReadTemporaryName(const char* name, const std::string& fileName, uint64_t* process);

}  // namespace tarnwick
