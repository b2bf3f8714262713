// The start of tarnwick-serve's web page: its setting, its token, its server and its link lines.
#pragma once

#include <string>
#include <vector>

namespace tarnwick {

class SettingsStore;

namespace web {
class WebServer;
}

// The names in "Web Host Names": separated by blanks or commas.
std::vector<std::string> WebHostNames(const std::string& text);

// Starts `server` on the address of "Web Page" with the token kept in
// `tokenFolder` (made anew when `renewToken`), and gives the lines with the
// page's link, "Web page: http://ADDRESS:PORT/?token=TOKEN\n", one for each
// of this computer's addresses when ADDRESS is 0.0.0.0: they are printed
// even when only failures are, since the link is needed to use the page.
// False, with one line that says what failed and what to change in `error`,
// when it cannot start.
bool StartWebPage(SettingsStore& settings, const std::string& tokenFolder, bool renewToken,
                  web::WebServer& server, std::vector<std::string>* links, std::string* error);

}  // namespace tarnwick
