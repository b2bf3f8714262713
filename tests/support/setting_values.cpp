// A setting's value as the store reads it, integer or text, for the tests.
#include "support/setting_values.h"

namespace tarnwick::test {

int32_t IntSetting(SettingsStore& store, const char* name) {
  int32_t value = INT32_MIN;
  store.GetInt(name, &value);
  return value;
}

std::string TextSetting(SettingsStore& store, const char* name) {
  char text[2048] = {};
  store.GetString(name, text, sizeof text);
  return text;
}

}  // namespace tarnwick::test
