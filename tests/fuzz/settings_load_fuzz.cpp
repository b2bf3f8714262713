// Feeds any bytes to SettingsStore::Load as a settings file, over a store that
// holds the defaults, and checks that the store stays consistent.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "settings/settings_store.h"

namespace {

using tarnwick::SettingsStore;

// A file of this process's own, under /dev/shm when there is one; removed at exit.
char inputPath[128];

void RemoveInput() {
  std::remove(inputPath);
}

const char* InputPath() {
  if (inputPath[0] == '\0') {
    const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::snprintf(inputPath, sizeof(inputPath), "%s/settings_load_fuzz.%d.ini", folder,
                  static_cast<int>(getpid()));
    std::atexit(RemoveInput);
  }
  return inputPath;
}

bool WriteInput(const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(InputPath(), "wb");
  if (file == nullptr) {
    return false;
  }
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

void Check(bool condition) {
  if (!condition) {
    __builtin_trap();
  }
}

// Names unique, every text terminated within the reader's line length.
void CheckConsistent(SettingsStore& store) {
  const int32_t count = store.Count();
  for (int32_t i = 0; i < count; ++i) {
    const tarnwick::SettingEntry* entry = store.At(i);
    Check(entry != nullptr && entry->Name() != nullptr && entry->Value() != nullptr);
    // A header holds its brackets, so a name is two characters shorter than a line.
    Check(std::strlen(entry->Name()) <= static_cast<size_t>(tarnwick::kSettingsLineLength - 2));
    Check(std::strlen(entry->Value()) <= static_cast<size_t>(tarnwick::kSettingsLineLength));
    Check(store.IndexOf(entry->Name()) == i);
  }
}

std::vector<std::pair<std::string, std::string>> Contents(SettingsStore& store) {
  std::vector<std::pair<std::string, std::string>> result;
  for (int32_t i = 0; i < store.Count(); ++i) {
    result.emplace_back(store.At(i)->Name(), store.At(i)->Value());
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!WriteInput(data, size)) {
    return 0;
  }
  SettingsStore defaults;
  tarnwick::AddDefaultSettings(defaults);
  SettingsStore store;
  tarnwick::AddDefaultSettings(store);
  Check(store.Load(InputPath()));
  CheckConsistent(store);

  // Loading keeps every entry it found, in place, and only appends.
  const auto before = Contents(defaults);
  const auto after = Contents(store);
  Check(after.size() >= before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    Check(after[i].first == before[i].first);
  }

  // Loading the same file again changes nothing.
  Check(store.Load(InputPath()));
  Check(Contents(store) == after);
  return 0;
}
