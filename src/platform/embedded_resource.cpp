// Finds an embedded file by its id in the program's generated table.
#include "platform/embedded_resource.h"

namespace tarnwick {

bool FindResource(int32_t id, ResourceBytes* bytes) {
  if (bytes == nullptr) {
    return false;
  }
  *bytes = ResourceBytes{};
  for (const EmbeddedResource* entry = kProgramResources; entry->id != 0; ++entry) {
    if (entry->id == id) {
      bytes->data = entry->data;
      bytes->size = entry->size;
      return true;
    }
  }
  return false;
}

}  // namespace tarnwick
