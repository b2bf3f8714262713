// The web page's access token: made once, kept in a file of its own beside "settings.ini".
#pragma once

#include <string>

namespace tarnwick {

// The token kept in `folder` (ending in the separator), made there first
// when there is none or when `renew`; false with the reason in `error`.
bool LoadOrCreateWebToken(const std::string& folder, bool renew, std::string* token,
                          std::string* error);

}  // namespace tarnwick
