// The files the program carries in its own executable, looked up by id.
#pragma once

#include <cstdint>

namespace tarnwick {

// Bytes that the program carries in its own executable; read only.
struct ResourceBytes {
  const unsigned char* data = nullptr;
  int32_t size = 0;
};

// One entry of a table of embedded files as the build generates it. A table
// ends with an entry of id 0.
struct EmbeddedResource {
  int32_t id;
  const unsigned char* data;
  int32_t size;
};

// The program's own table, generated from the files named at configure time.
extern const EmbeddedResource kProgramResources[];

// The resource of type "BINARY" under `id` in the program's own executable.
// False, and `bytes` empty, when the program carries none under that id.
bool FindResource(int32_t id, ResourceBytes* bytes);

}  // namespace tarnwick
