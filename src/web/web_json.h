// The page's JSON: the answers built from the backend's structures, the requests' bodies read.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "web/web_backend.h"

namespace tarnwick::web {

std::string SessionJson(const std::string& csrf);
std::string StateJson(const WebState& state);
// Every entry without its path: the client never sees where a file lies.
std::string LibraryJson(const RomListing& listing);
std::string SettingsJson(const std::vector<SettingField>& settings);
std::string ResultJson(const ActionResult& result);
// An answer of ok false with the one message `message`.
std::string FailureJson(const std::string& message);

// The bodies of the POST requests. Each gives false with a line for the
// client in `problem` when the body is no JSON object or lacks its field.
bool ReadChooseBody(const std::string& body, std::string* id, std::string* problem);
bool ReadAnswerBody(const std::string& body, std::string* address, std::string* problem);
bool ReadSettingsBody(const std::string& body,
                      std::vector<std::pair<std::string, std::string>>* values,
                      std::string* problem);
// A body that must be empty or an object (start, stop).
bool ReadEmptyBody(const std::string& body, std::string* problem);

}  // namespace tarnwick::web
