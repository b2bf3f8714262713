// WebServer: the page and its API over HTTP, with the token, the checks and the bounds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "web/web_backend.h"

namespace tarnwick::web {

struct WebServerOptions {
  std::string address;  // IPv4 address to listen on, "0.0.0.0" for all
  uint16_t port = 0;    // 0: any free port (tests)
  std::string token;    // the access token, as the link carries it
  // Names the Host header may carry besides this computer's addresses and "localhost".
  std::vector<std::string> hostNames;
};

class WebServerImpl;

// Serves the page on threads of its own until Stop.
class WebServer {
 public:
  explicit WebServer(WebBackend& backend);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Binds and starts serving; false with the reason in `error` ("cannot listen
  // on 0.0.0.0:8080: Address already in use; choose another port in \"Web Page\"").
  bool Start(const WebServerOptions& options, std::string* error);
  // The port bound, once started.
  uint16_t Port() const;
  // Ends serving: open connections are closed, the threads joined.
  void Stop();

 private:
  WebBackend& backend;
  std::unique_ptr<WebServerImpl> impl;
};

}  // namespace tarnwick::web
