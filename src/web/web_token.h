// The web page's access token: kept in the file "web-token" beside "settings.ini".
#pragma once

#include <string>

namespace tarnwick::web {

// The file's name in the settings folder.
inline constexpr char kWebTokenFileName[] = "web-token";

// Gives in `token` the access token kept in "web-token" in `folder` (the
// folder of "settings.ini"; empty: the current one): the file's when it is
// there and well formed (32 to 128 hexadecimal digits), else, or with
// `renew`, a new one of 128 bits from the system's generator, written to the
// file in one step and readable by its owner only. `notice` (when not null)
// gets a line to show when the file was malformed and replaced, or could be
// read by others and was made private (Linux), else stays empty. False, with
// the reason in `error`, when no token can be had or kept.
bool LoadOrCreateWebToken(const std::string& folder, bool renew, std::string* token,
                          std::string* error, std::string* notice = nullptr);

// Whether `text` is a token as the file holds it.
bool WellFormedWebToken(const std::string& text);

}  // namespace tarnwick::web
