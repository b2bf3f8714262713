// Finds the page's embedded files by the path they are served at.
#include "web/web_page.h"

#include <cstdint>

namespace tarnwick::web {

bool FindPageFile(const std::string& path, ResourceBytes* bytes, std::string* contentType) {
  struct PageFile {
    const char* path;
    int32_t id;
    const char* type;
  };
  static const PageFile kFiles[] = {
      {"/", 1, "text/html; charset=utf-8"},
      {"/page.css", 2, "text/css; charset=utf-8"},
      {"/page.js", 3, "text/javascript; charset=utf-8"},
  };
  for (const PageFile& file : kFiles) {
    if (path != file.path) {
      continue;
    }
    for (const EmbeddedResource* entry = kWebPageResources; entry->id != 0; ++entry) {
      if (entry->id == file.id) {
        bytes->data = entry->data;
        bytes->size = entry->size;
        *contentType = file.type;
        return true;
      }
    }
  }
  return false;
}

}  // namespace tarnwick::web
