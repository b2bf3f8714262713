// Adds the settings' defaults to a store in the table's order, which is the file's order.
#include "settings/setting_table.h"
#include "settings/settings_store.h"

namespace tarnwick {

void AddDefaultSettings(SettingsStore& store) {
  // The table's order is the file's order: settings.ini stays byte for byte the same.
  for (int32_t key = 0; key <= static_cast<int32_t>(kLastSetting); ++key) {
    const auto setting = static_cast<Setting>(key);
    if (SettingDefault(setting) != nullptr) {
      store.Add(SettingName(setting), SettingDefault(setting));
    }
  }
}

}  // namespace tarnwick
