// WebServer: the page's routes and checks over the bounded httplib server.
#include "web/web_server.h"

#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/local_addresses.h"
#include "platform/system_random.h"
#include "platform/thread.h"
#include "web/bounded_http_server.h"
#include "web/web_checks.h"
#include "web/web_json.h"
#include "web/web_page.h"

namespace tarnwick::web {

namespace {

using httplib::Request;
using httplib::Response;
using Handled = httplib::Server::HandlerResponse;

constexpr char kCookieName[] = "tarnwick_token";
constexpr size_t kCsrfKept = 32;
// A wrong token costs its sender this long, on its own connection only.
constexpr int kFailedTokenPauseMs = 250;

constexpr char kTokenNeededPage[] =
    "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
    "<title>Token needed</title></head>\n<body><h1>Token needed</h1>\n"
    "<p>This page opens with its access token. Open the link that tarnwick-serve printed "
    "at its start (\"Web page: http://&hellip;/?token=&hellip;\").</p></body></html>\n";

bool IsApi(const Request& request) {
  return request.path.rfind("/api/", 0) == 0;
}

void Json(Response& response, int status, const std::string& body) {
  response.status = status;
  response.set_content(body, "application/json");
}

void Text(Response& response, int status, const std::string& body) {
  response.status = status;
  response.set_content(body + "\n", "text/plain; charset=utf-8");
}

// A decimal number of at most 20 digits that fits 64 bits.
bool ReadCount(const std::string& text, uint64_t* value) {
  if (text.empty() || text.size() > 20 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  uint64_t number = 0;
  for (const char c : text) {
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (number > (UINT64_MAX - digit) / 10) {
      return false;
    }
    number = number * 10 + digit;
  }
  *value = number;
  return true;
}

}  // namespace

class WebServerImpl {
 public:
  WebServerImpl(WebBackend& owner, const WebServerOptions& given)
      : backend(owner), options(given), server(ConnectionLimits{}) {
    server.set_pre_routing_handler(
        [this](const Request& request, Response& response) { return Check(request, response); });
    server.set_post_routing_handler([](const Request&, Response& response) { Finish(response); });
    Routes();
  }

  static void Listen(void* argument) {
    static_cast<WebServerImpl*>(argument)->server.listen_after_bind();
  }

  WebBackend& backend;
  const WebServerOptions options;
  BoundedHttpServer server;
  Thread listener;
  uint16_t port = 0;

 private:
  // Every answer: the security headers; an error answer also ends its
  // connection, whose request's body may be unread.
  static void Finish(Response& response) {
    for (const auto& [name, value] : SecurityHeaders()) {
      response.headers.erase(name);
      response.headers.emplace(name, value);
    }
    if (response.status >= 400) {
      BoundedHttpServer::CloseAfterAnswer();
      response.headers.erase("Keep-Alive");
      response.headers.erase("Connection");
      response.headers.emplace("Connection", "close");
    }
  }

  // The checks before any route: Host, token, and for a POST its CSRF token and Origin.
  Handled Check(const Request& request, Response& response) {
    const std::string hostHeader = request.get_header_value("Host");
    if (request.get_header_value_count("Host") != 1 ||
        !HostAllowed(HostOfHeader(hostHeader), Addresses(), options.hostNames)) {
      Text(response, 421,
           "This page answers only to this computer's addresses and the names in its settings; "
           "open the link that tarnwick-serve printed");
      return Handled::Handled;
    }
    bool failed = false;
    if (request.path == "/" && request.has_param("token")) {
      if (SameSecret(request.get_param_value("token"), options.token)) {
        response.status = 303;
        response.set_header("Location", "/");
        response.set_header("Set-Cookie", std::string(kCookieName) + "=" + options.token +
                                              "; HttpOnly; SameSite=Strict; Path=/; "
                                              "Max-Age=34560000");
        return Handled::Handled;
      }
      failed = true;
    } else {
      const std::string cookie = CookieValue(request.get_header_value("Cookie"), kCookieName);
      if (!cookie.empty() && SameSecret(cookie, options.token)) {
        return CheckChange(request, response);
      }
      failed = !cookie.empty();
    }
    if (failed) {
      server.Pause(kFailedTokenPauseMs);
    }
    if (IsApi(request)) {
      Json(response, 401,
           FailureJson("Token needed: open the link that tarnwick-serve printed at its start"));
    } else {
      response.status = 401;
      response.set_content(kTokenNeededPage, "text/html; charset=utf-8");
    }
    return Handled::Handled;
  }

  // A request of a client that holds the token: a POST must also carry an
  // issued CSRF token and come from the page's own origin.
  Handled CheckChange(const Request& request, Response& response) {
    if (request.method == "GET" || request.method == "HEAD") {
      return Handled::Unhandled;
    }
    if (request.method != "POST") {
      Json(response, 405, FailureJson("Only GET and POST are answered here"));
      return Handled::Handled;
    }
    if (!SameOrigin(request.get_header_value("Origin"), request.get_header_value("Host"))) {
      Json(response, 403, FailureJson("A change must come from the page itself (its Origin)"));
      return Handled::Handled;
    }
    if (!CsrfIssued(request.get_header_value("X-CSRF-Token"))) {
      Json(response, 403,
           FailureJson("The page's session has ended; reload the page and try again"));
      return Handled::Handled;
    }
    return Handled::Unhandled;
  }

  void Routes() {
    for (const char* path : {"/", "/page.css", "/page.js"}) {
      server.Get(path, [](const Request& request, Response& response) {
        ResourceBytes bytes;
        std::string type;
        if (!FindPageFile(request.path, &bytes, &type)) {
          Text(response, 404, "No such page");
          return;
        }
        response.set_content(reinterpret_cast<const char*>(bytes.data),
                             static_cast<size_t>(bytes.size), type);
      });
    }
    server.Get("/api/session", [this](const Request&, Response& response) {
      std::string csrf;
      if (!IssueCsrf(&csrf)) {
        Json(response, 500, FailureJson("The system's random generator failed; try again"));
        return;
      }
      Json(response, 200, SessionJson(csrf));
    });
    server.Get("/api/state", [this](const Request& request, Response& response) {
      uint64_t after = 0;
      if (request.has_param("after") && !ReadCount(request.get_param_value("after"), &after)) {
        Json(response, 400, FailureJson("\"after\" must be a log line's serial number"));
        return;
      }
      Json(response, 200, StateJson(backend.State(after)));
    });
    server.Get("/api/library", [this](const Request& request, Response& response) {
      const std::string rescan =
          request.has_param("rescan") ? request.get_param_value("rescan") : "0";
      if (rescan != "0" && rescan != "1") {
        Json(response, 400, FailureJson("\"rescan\" must be 0 or 1"));
        return;
      }
      Json(response, 200, LibraryJson(backend.Library(rescan == "1")));
    });
    server.Get("/api/settings", [this](const Request&, Response& response) {
      Json(response, 200, SettingsJson(backend.Settings()));
    });
    server.Post("/api/choose", [this](const Request& request, Response& response) {
      std::string id;
      std::string problem;
      if (!ReadChooseBody(request.body, &id, &problem)) {
        Json(response, 400, FailureJson(problem));
        return;
      }
      if (!RomIdForm(id)) {
        Json(response, 400, FailureJson("\"id\" must be a rom's id from the library"));
        return;
      }
      Json(response, 200, ResultJson(backend.Choose(id)));
    });
    server.Post("/api/start", [this](const Request& request, Response& response) {
      Action(request, response, [this] { return backend.Start(); });
    });
    server.Post("/api/stop", [this](const Request& request, Response& response) {
      Action(request, response, [this] { return backend.Stop(); });
    });
    server.Post("/api/settings", [this](const Request& request, Response& response) {
      std::vector<std::pair<std::string, std::string>> values;
      std::string problem;
      if (!ReadSettingsBody(request.body, &values, &problem)) {
        Json(response, 400, FailureJson(problem));
        return;
      }
      Json(response, 200, ResultJson(backend.ChangeSettings(values)));
    });
    server.Post("/api/answer", [this](const Request& request, Response& response) {
      std::string address;
      std::string problem;
      if (!ReadAnswerBody(request.body, &address, &problem)) {
        Json(response, 400, FailureJson(problem));
        return;
      }
      if (!Ipv4Form(address)) {
        Json(response, 400, FailureJson("\"address\" must be an IPv4 address"));
        return;
      }
      Json(response, 200, ResultJson(backend.AnswerConsole(address)));
    });
  }

  template <typename Call>
  void Action(const Request& request, Response& response, Call call) {
    std::string problem;
    if (!ReadEmptyBody(request.body, &problem)) {
      Json(response, 400, FailureJson(problem));
      return;
    }
    Json(response, 200, ResultJson(call()));
  }

  bool IssueCsrf(std::string* csrf) {
    unsigned char bytes[16];
    if (!SystemRandomBytes(bytes, sizeof bytes, nullptr)) {
      return false;
    }
    static const char kDigits[] = "0123456789abcdef";
    csrf->clear();
    for (const unsigned char byte : bytes) {
      csrf->push_back(kDigits[byte >> 4]);
      csrf->push_back(kDigits[byte & 15]);
    }
    std::lock_guard<std::mutex> lock(mutex);
    issued.push_back(*csrf);
    if (issued.size() > kCsrfKept) {
      issued.pop_front();
    }
    return true;
  }

  bool CsrfIssued(const std::string& csrf) {
    if (csrf.empty()) {
      return false;
    }
    std::lock_guard<std::mutex> lock(mutex);
    bool found = false;
    // All are compared, so that the time tells nothing of which one is near.
    for (const std::string& token : issued) {
      found = SameSecret(csrf, token) || found;
    }
    return found;
  }

  // This computer's addresses, looked up again every few seconds: a DHCP
  // lease may change them while the page runs.
  std::vector<std::string> Addresses() {
    std::lock_guard<std::mutex> lock(mutex);
    const auto now = std::chrono::steady_clock::now();
    if (addresses.empty() || now - addressesTaken > std::chrono::seconds(5)) {
      addresses = LocalIpv4Addresses();
      addressesTaken = now;
    }
    return addresses;
  }

  std::mutex mutex;
  std::deque<std::string> issued;
  std::vector<std::string> addresses;
  std::chrono::steady_clock::time_point addressesTaken;
};

WebServer::WebServer(WebBackend& owner) : backend(owner) {}

WebServer::~WebServer() {
  Stop();
}

bool WebServer::Start(const WebServerOptions& options, std::string* error) {
  Stop();
  std::string ignored;
  if (error == nullptr) {
    error = &ignored;
  }
  auto started = std::make_unique<WebServerImpl>(backend, options);
  const std::string where = options.address + ":" + std::to_string(options.port);
  int bound = -1;
  if (options.port == 0) {
    bound = started->server.bind_to_any_port(options.address);
  } else if (started->server.bind_to_port(options.address, options.port)) {
    bound = options.port;
  }
  if (bound <= 0) {
    *error = "cannot listen on " + where + ": " + LastSocketError() +
             "; choose another port in \"Web Page\"";
    return false;
  }
  started->port = static_cast<uint16_t>(bound);
  if (!started->listener.Start(&WebServerImpl::Listen, started.get())) {
    *error = "cannot listen on " + where + ": no thread could be started for it";
    return false;
  }
  // A stop before the listening began would find nothing to end.
  while (!started->server.is_running()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  impl = std::move(started);
  return true;
}

uint16_t WebServer::Port() const {
  return impl ? impl->port : 0;
}

void WebServer::Stop() {
  if (!impl) {
    return;
  }
  impl->server.EndConnections();
  impl->server.stop();
  impl->listener.Join();
  impl.reset();
}

}  // namespace tarnwick::web
