// The settings store: entries by name, texts and integers set and read.
#include "settings/settings_store.h"

#include <cstring>
#include <utility>

#include "settings/integer_text.h"
#include "settings/settings_path.h"

namespace tarnwick {

namespace {

// Integers pass through a text of this size, so at most 99 characters of a
// value take part in a conversion.
constexpr int32_t kIntegerTextSize = 100;

// A fresh heap copy of exactly the text and its terminator.
std::unique_ptr<char[]> CopyText(const char* text) {
  const size_t length = std::strlen(text);
  auto copy = std::make_unique<char[]>(length + 1);
  // The extra byte carries the terminator across, so a text of 4 characters takes 5 bytes.
  std::memcpy(copy.get(), text, length + 1);
  return copy;
}

}  // namespace

SettingEntry::SettingEntry(const char* nameText, const char* valueText)
    : name(CopyText(nameText != nullptr ? nameText : "")),
      value(CopyText(valueText != nullptr ? valueText : "")) {}

void SettingEntry::SetName(const char* text) {
  if (text != nullptr) {
    name = CopyText(text);
  }
}

// Touches neither the store's lock nor its version, so a stored value is changed through Update,
// which holds the one and moves the other.
void SettingEntry::SetValue(const char* text) {
  if (text != nullptr) {
    value = CopyText(text);
  }
}

SettingsStore::~SettingsStore() {
  Clear();
}

int32_t SettingsStore::IndexOf(const char* name) {
  if (name == nullptr) {
    return -1;
  }
  std::lock_guard<std::recursive_mutex> hold(lock);
  for (size_t position = 0; position < entries.size(); ++position) {
    if (std::strcmp(entries[position]->Name(), name) == 0) {
      return static_cast<int32_t>(position);
    }
  }
  return -1;
}

// The pointer outlives the lock taken here. Entries sit on the heap, so it survives additions that
// move the vector's storage, but not a Remove or Clear that destroys the entry.
SettingEntry* SettingsStore::Find(const char* name) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  const int32_t position = IndexOf(name);
  return position < 0 ? nullptr : entries[static_cast<size_t>(position)].get();
}

bool SettingsStore::Contains(const char* name) {
  return Find(name) != nullptr;
}

bool SettingsStore::GetString(const char* name, char* buffer, int32_t size) {
  if (name == nullptr || buffer == nullptr || size < 1) {
    return false;
  }
  std::lock_guard<std::recursive_mutex> hold(lock);
  const SettingEntry* entry = Find(name);
  if (entry == nullptr) {
    return false;
  }
  // The value, cut to size - 1 characters, then zeros to the end of the buffer.
  const size_t capacity = static_cast<size_t>(size);
  // With size 4 and the value "hello", length is 3: "hel" is copied and the last byte zeroed. At
  // size 1 nothing is copied and the buffer holds just the terminator.
  const size_t length = strnlen(entry->Value(), capacity - 1);
  std::memcpy(buffer, entry->Value(), length);
  std::memset(buffer + length, 0, capacity - length);
  return true;
}

bool SettingsStore::GetInt(const char* name, int32_t* value) {
  if (value == nullptr) {
    return false;
  }
  char text[kIntegerTextSize];
  if (!GetString(name, text, kIntegerTextSize)) {
    return false;
  }
  *value = ReadInteger(text, 0).value;
  return true;
}

bool SettingsStore::Add(const char* name, const char* value) {
  if (name == nullptr || value == nullptr) {
    return false;
  }
  std::lock_guard<std::recursive_mutex> hold(lock);
  // The search and the append share one hold of the lock, so two threads adding the same name
  // cannot both succeed.
  if (IndexOf(name) >= 0) {
    return false;
  }
  entries.push_back(std::make_unique<SettingEntry>(name, value));
  Changed();
  return true;
}

bool SettingsStore::AddInt(const char* name, int32_t value) {
  if (name == nullptr) {
    return false;
  }
  char text[kIntegerTextSize];
  // The longest result, -2147483648, takes 11 characters, so the text is never cut.
  std::snprintf(text, sizeof(text), "%d", value);
  return Add(name, text);
}

bool SettingsStore::Update(const char* name, const char* value) {
  if (name == nullptr || value == nullptr) {
    return false;
  }
  std::lock_guard<std::recursive_mutex> hold(lock);
  SettingEntry* entry = Find(name);
  if (entry == nullptr) {
    return false;
  }
  if (!heldBack.empty() && std::strcmp(entry->Value(), value) != 0) {
    heldBack.erase(entry->Name());
  }
  entry->SetValue(value);
  Changed();
  return true;
}

bool SettingsStore::Set(const char* name, const char* value) {
  if (name == nullptr || value == nullptr) {
    return false;
  }
  // Held across the test and the write, so no other thread can add or remove the name in between
  // and make the chosen call fail.
  std::lock_guard<std::recursive_mutex> hold(lock);
  return Contains(name) ? Update(name, value) : Add(name, value);
}

bool SettingsStore::SetInt(const char* name, int32_t value) {
  if (name == nullptr) {
    return false;
  }
  char text[kIntegerTextSize];
  std::snprintf(text, sizeof(text), "%d", value);
  return Set(name, text);
}

bool SettingsStore::Remove(const char* name) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  const int32_t position = IndexOf(name);
  if (position < 0) {
    return false;
  }
  heldBack.erase(entries[static_cast<size_t>(position)]->Name());
  // `name` may be the entry's own text: it is not used after this point.
  entries.erase(entries.begin() + position);
  Changed();
  return true;
}

void SettingsStore::SetFilePath(std::string path) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  filePath = std::move(path);
}

std::string SettingsStore::FilePath() {
  std::lock_guard<std::recursive_mutex> guard(lock);
  // Returned by value, so a later SetFilePath cannot change the text the caller holds.
  return filePath.empty() ? std::string(kSettingsFileName) : filePath;
}

void SettingsStore::Clear() {
  std::lock_guard<std::recursive_mutex> hold(lock);
  // All at once: removing entries one by one from the front moves the rest
  // each time, which grows with the square of a store of many names.
  heldBack.clear();
  if (!entries.empty()) {
    entries.clear();
    Changed();
  }
}

void SettingsStore::HoldBack(const char* name) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  const SettingEntry* entry = Find(name);
  if (entry != nullptr) {
    heldBack.insert(entry->Name());
  }
}

int32_t SettingsStore::Count() {
  std::lock_guard<std::recursive_mutex> hold(lock);
  return static_cast<int32_t>(entries.size());
}

const SettingEntry* SettingsStore::At(int32_t position) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  if (position < 0 || static_cast<size_t>(position) >= entries.size()) {
    return nullptr;
  }
  return entries[static_cast<size_t>(position)].get();
}

}  // namespace tarnwick
