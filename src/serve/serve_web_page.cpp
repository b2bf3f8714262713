// Starts the web page from "Web Page" and gives the lines with its link and access token.
#include "serve/serve_web_page.h"

#include "log/printable_text.h"
#include "platform/local_addresses.h"
#include "settings/address_text.h"
#include "settings/setting_check.h"
#include "settings/setting_table.h"
#include "settings/settings_store.h"
#include "web/web_server.h"
#include "web/web_token.h"

namespace tarnwick {

// A name is stored when a separator follows it, so the added blank closes the last one. In "a.lan,
// b.lan" the comma stores "a.lan", and the blank after it finds an empty name and stores nothing.
std::vector<std::string> WebHostNames(const std::string& text) {
  std::vector<std::string> names;
  std::string name;
  for (const char c : text + " ") {
    if (c == ' ' || c == ',' || c == '\t') {
      if (!name.empty()) {
        names.push_back(name);
      }
      name.clear();
    } else {
      name += c;
    }
  }
  return names;
}

// Works in the order setting, token, server, links. Each failure returns before `links` is
// touched, so the caller's list changes only once the server runs.
bool StartWebPage(SettingsStore& settings, const std::string& tokenFolder, bool renewToken,
                  web::WebServer& server, std::vector<std::string>* links, std::string* error) {
  const std::string page = settings.Text(Setting::WebPage);
  const SettingCheck check = CheckSettingValue(Setting::WebPage, page);
  uint32_t address = 0;
  uint16_t port = 0;
  if (!check.ok || !ParseAddressAndPort(page.c_str(), &address, &port)) {
    *error = PrintableText(check.message) + "; set it with --web or in \"settings.ini\"";
    return false;
  }
  web::WebServerOptions options;
  char dotted[kAddressTextSize];
  FormatAddress(address, dotted, sizeof dotted);
  options.address = dotted;
  options.port = port;
  options.hostNames = WebHostNames(settings.Text(Setting::WebHostNames));
  std::string why;
  std::string notice;
  // Done before the start because the server receives the token in its options.
  if (!web::LoadOrCreateWebToken(tokenFolder, renewToken, &options.token, &why, &notice)) {
    *error = "the web page cannot start: " + PrintableText(why);
    return false;
  }
  if (!server.Start(options, &why)) {
    *error = "the web page cannot start: " + PrintableText(why);
    return false;
  }
  std::vector<std::string> hosts = {options.address};
  // Address 0 means every interface, which is no address to open in a browser, so this computer's
  // own ones are listed, or loopback if none is found.
  if (address == 0) {
    hosts = LocalIpv4Addresses();
    if (hosts.empty()) {
      hosts = {"127.0.0.1"};
    }
  }
  links->clear();
  // A token file that was replaced or made private is told before the links.
  if (!notice.empty()) {
    links->push_back(PrintableText(notice) + "\n");
  }
  for (const std::string& host : hosts) {
    // Takes the port from the started server rather than from the setting.
    links->push_back("Web page: http://" + host + ":" + std::to_string(server.Port()) +
                     "/?token=" + options.token + "\n");
  }
  return true;
}

}  // namespace tarnwick
