// A setting's value as the store reads it, for the tests' checks.
#pragma once

#include <cstdint>
#include <string>

#include "settings/settings_store.h"

namespace tarnwick::test {

// A setting's value as the store reads it; INT32_MIN, or empty, when absent.
int32_t IntSetting(SettingsStore& store, const char* name);
std::string TextSetting(SettingsStore& store, const char* name);

}  // namespace tarnwick::test
