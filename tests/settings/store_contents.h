// What settings tests compare: a store's entries, a folder's names.
#pragma once

#include <algorithm>
#include <filesystem>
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

// The names in a folder, sorted: what a save left behind.
inline std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
    names.push_back(item.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tarnwick
