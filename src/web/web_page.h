// The page's own files, carried in the program: index.html, page.css and page.js.
#pragma once

#include <string>

#include "platform/embedded_resource.h"

namespace tarnwick {
// The page's files as the build embeds them (ids 1 to 3).
extern const EmbeddedResource kWebPageResources[];
}  // namespace tarnwick

namespace tarnwick::web {

// The file the page serves at `path` ("/", "/page.css", "/page.js") and its
// Content-Type; false for any other path.
bool FindPageFile(const std::string& path, ResourceBytes* bytes, std::string* contentType);

}  // namespace tarnwick::web
