// Stand-ins for the web server, the token and the rom library while they are built elsewhere.
#include <httplib.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "control/rom_library.h"
#include "platform/thread.h"
#include "sources/rom_format.h"
#include "web/web_server.h"
#include "web/web_token.h"

namespace tarnwick {

bool LoadOrCreateWebToken(const std::string& folder, bool renew, std::string* token,
                          std::string* error) {
  (void)renew;
  if (folder.empty()) {
    *error = "no folder for the web page's token";
    return false;
  }
  *token = "0123456789abcdef0123456789abcdef";
  return true;
}

RomLibrary::RomLibrary(RomLibraryLimits scanLimits) : limits(scanLimits) {}

void RomLibrary::SetFolder(const std::string& folder) {
  {
    std::lock_guard<std::mutex> hold(mutex);
    listing.folder = folder;
  }
  Refresh(true);
}

// One level, plain roms only: enough for the program's side of the page.
void RomLibrary::Refresh(bool force) {
  (void)force;
  std::lock_guard<std::mutex> hold(mutex);
  listing.entries.clear();
  if (listing.folder.empty()) {
    return;
  }
  std::error_code failure;
  std::filesystem::directory_iterator files(listing.folder, failure);
  if (failure) {
    listing.problem = failure.message();
    return;
  }
  for (const auto& file : files) {
    if (!file.is_regular_file(failure)) {
      continue;
    }
    RomEntry entry;
    entry.fileName = file.path().filename().string();
    entry.path = file.path().string();
    uint64_t hash = 1469598103934665603ull;
    for (const char c : entry.fileName) {
      hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211ull;
    }
    char id[17];
    std::snprintf(id, sizeof id, "%016" PRIx64, hash);
    entry.id = id;
    entry.size = static_cast<int64_t>(file.file_size(failure));
    uint8_t header[kRomHeaderSize] = {};
    std::FILE* stream = std::fopen(entry.path.c_str(), "rb");
    size_t got = 0;
    if (stream != nullptr) {
      got = std::fread(header, 1, sizeof header, stream);
      std::fclose(stream);
    }
    if (got == sizeof header && DetectRomFileKind(header, got) == RomFileKind::Rom) {
      const RomByteOrder order = DetectRomByteOrder(header, got);
      entry.byteOrder = RomByteOrderName(order);
      uint8_t big[kRomHeaderSize];
      for (size_t at = 0; at < sizeof big; ++at) {
        big[at] = header[RomFilePosition(order, static_cast<int64_t>(at))];
      }
      entry.title = RomTitle(big);
    } else {
      entry.refused = "not a rom";
    }
    listing.entries.push_back(entry);
  }
  std::sort(listing.entries.begin(), listing.entries.end(),
            [](const RomEntry& a, const RomEntry& b) { return a.fileName < b.fileName; });
  ++listing.generation;
  (void)limits;
}

RomListing RomLibrary::Listing() const {
  std::lock_guard<std::mutex> hold(mutex);
  return listing;
}

bool RomLibrary::Find(const std::string& id, RomEntry* entry) const {
  std::lock_guard<std::mutex> hold(mutex);
  for (const RomEntry& candidate : listing.entries) {
    if (candidate.id == id) {
      *entry = candidate;
      return true;
    }
  }
  return false;
}

namespace web {

class WebServerImpl {
 public:
  httplib::Server server;
  Thread thread;
  uint16_t port = 0;
};

WebServer::WebServer(WebBackend& webBackend) : backend(webBackend) {}

WebServer::~WebServer() {
  Stop();
}

bool WebServer::Start(const WebServerOptions& options, std::string* error) {
  impl = std::make_unique<WebServerImpl>();
  // No shared ports: a second page on a port in use fails its bind.
  impl->server.set_socket_options([](socket_t) {});
  const std::string where = options.address + ":" + std::to_string(options.port);
  if (options.port == 0) {
    const int bound = impl->server.bind_to_any_port(options.address);
    impl->port = static_cast<uint16_t>(bound < 0 ? 0 : bound);
  } else if (impl->server.bind_to_port(options.address, options.port)) {
    impl->port = options.port;
  }
  if (impl->port == 0) {
    *error = "cannot listen on " + where + "; choose another address or port in \"Web Page\"";
    impl.reset();
    return false;
  }
  impl->thread.Start(
      [](void* server) { static_cast<httplib::Server*>(server)->listen_after_bind(); },
      &impl->server);
  return true;
}

uint16_t WebServer::Port() const {
  return impl != nullptr ? impl->port : 0;
}

void WebServer::Stop() {
  if (impl == nullptr) {
    return;
  }
  impl->server.stop();
  if (impl->thread.Joinable()) {
    impl->thread.Join();
  }
  impl.reset();
  (void)backend;
}

}  // namespace web
}  // namespace tarnwick
