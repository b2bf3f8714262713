// The page's JSON over nlohmann-json, in its non-throwing calls only.
#include "web/web_json.h"

#include <nlohmann/json.hpp>

namespace tarnwick::web {

namespace {

using Json = nlohmann::json;

// Text that is no UTF-8 (a file name of another code page) is written with
// U+FFFD in place of its bad bytes rather than failing the answer.
std::string Dump(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The body as an object; false with `problem` when it is none.
bool ReadObject(const std::string& body, Json* object, std::string* problem) {
  *object = Json::parse(body, nullptr, false);
  if (object->is_discarded() || !object->is_object()) {
    *problem = "The request's body is no JSON object";
    return false;
  }
  return true;
}

bool ReadText(const Json& object, const char* field, std::string* text, std::string* problem) {
  const auto found = object.find(field);
  if (found == object.end() || !found->is_string()) {
    *problem = std::string("The request has no text \"") + field + "\"";
    return false;
  }
  *text = found->get<std::string>();
  return true;
}

}  // namespace

std::string SessionJson(const std::string& csrf) {
  return Dump(Json{{"csrf", csrf}});
}

std::string StateJson(const WebState& state) {
  Json log = Json::array();
  for (const LogLine& line : state.log) {
    log.push_back({{"serial", line.serial}, {"text", line.text}, {"failure", line.failure}});
  }
  return Dump(Json{{"serving", state.serving},
                   {"romId", state.romId},
                   {"romTitle", state.romTitle},
                   {"romFile", state.romFile},
                   {"bytesServed", state.bytesServed},
                   {"rate", state.rate},
                   {"resends", state.resends},
                   {"pace", state.pace},
                   {"lastRequest", state.lastRequest},
                   {"answering", state.answering},
                   {"ignoredSender", state.ignoredSender},
                   {"log", log}});
}

std::string LibraryJson(const RomListing& listing) {
  Json entries = Json::array();
  for (const RomEntry& entry : listing.entries) {
    entries.push_back({{"id", entry.id},
                       {"fileName", entry.fileName},
                       {"title", entry.title},
                       {"byteOrder", entry.byteOrder},
                       {"gameCode", entry.gameCode},
                       {"region", entry.region},
                       {"size", entry.size},
                       {"archive", entry.archive},
                       {"refused", entry.refused}});
  }
  return Dump(Json{{"folder", listing.folder},
                   {"problem", listing.problem},
                   {"truncated", listing.truncated},
                   {"generation", listing.generation},
                   {"entries", entries}});
}

std::string SettingsJson(const std::vector<SettingField>& settings) {
  Json fields = Json::array();
  for (const SettingField& field : settings) {
    fields.push_back({{"name", field.name},
                      {"value", field.value},
                      {"kind", field.kind},
                      {"lowest", field.lowest},
                      {"highest", field.highest},
                      {"choices", field.choices}});
  }
  return Dump(Json{{"settings", fields}});
}

std::string ResultJson(const ActionResult& result) {
  Json errors = Json::object();
  for (const auto& [name, message] : result.fieldErrors) {
    errors[name] = message;
  }
  return Dump(Json{{"ok", result.ok}, {"messages", result.messages}, {"fieldErrors", errors}});
}

std::string FailureJson(const std::string& message) {
  ActionResult result;
  result.messages.push_back(message);
  return ResultJson(result);
}

bool ReadChooseBody(const std::string& body, std::string* id, std::string* problem) {
  Json object;
  return ReadObject(body, &object, problem) && ReadText(object, "id", id, problem);
}

bool ReadAnswerBody(const std::string& body, std::string* address, std::string* problem) {
  Json object;
  return ReadObject(body, &object, problem) && ReadText(object, "address", address, problem);
}

bool ReadSettingsBody(const std::string& body,
                      std::vector<std::pair<std::string, std::string>>* values,
                      std::string* problem) {
  Json object;
  if (!ReadObject(body, &object, problem)) {
    return false;
  }
  const auto found = object.find("values");
  if (found == object.end() || !found->is_object()) {
    *problem = "The request has no object \"values\"";
    return false;
  }
  values->clear();
  for (auto item = found->begin(); item != found->end(); ++item) {
    if (!item.value().is_string()) {
      *problem = "The value of \"" + item.key() + "\" is no text";
      return false;
    }
    values->emplace_back(item.key(), item.value().get<std::string>());
  }
  return true;
}

bool ReadEmptyBody(const std::string& body, std::string* problem) {
  if (body.find_first_not_of(" \t\r\n") == std::string::npos) {
    return true;
  }
  Json object;
  return ReadObject(body, &object, problem);
}

}  // namespace tarnwick::web
