#pragma once

#include <string>
#include <utility>
#include <vector>

#include "settings/settings_store.h"

namespace tarnwick {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Every entry of the store, in order.
inline Entries Contents(SettingsStore& store) {
  Entries result;
  for (int32_t i = 0; i < store.Count(); ++i) {
    result.emplace_back(store.At(i)->Name(), store.At(i)->Value());
  }
  return result;
}

}  // namespace tarnwick
