// The settings store's access by key: the table's name for each key.
#include "settings/address_text.h"
#include "settings/settings_store.h"

namespace tarnwick {

bool SettingsStore::Has(Setting setting) {
  return Contains(SettingName(setting));
}

int32_t SettingsStore::Int(Setting setting, int32_t absent) {
  int32_t value = absent;
  GetInt(SettingName(setting), &value);
  return value;
}

std::string SettingsStore::Text(Setting setting) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  const SettingEntry* entry = Find(SettingName(setting));
  return entry != nullptr ? std::string(entry->Value()) : std::string();
}

bool SettingsStore::Address(Setting setting, uint32_t* address) {
  if (address == nullptr) {
    return false;
  }
  *address = 0;
  std::lock_guard<std::recursive_mutex> hold(lock);
  const SettingEntry* entry = Find(SettingName(setting));
  return entry != nullptr && ParseAddress(entry->Value(), address);
}

bool SettingsStore::Set(Setting setting, const char* value) {
  return Set(SettingName(setting), value);
}

bool SettingsStore::SetInt(Setting setting, int32_t value) {
  return SetInt(SettingName(setting), value);
}

}  // namespace tarnwick
