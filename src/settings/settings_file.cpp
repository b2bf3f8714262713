#include "settings/settings_store.h"

#include <cstring>

namespace tarnwick {

namespace {

bool IsBlank(char character) {
  return character == ' ' || character == '\t';
}

// Closes the file on every way out.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

bool NextLine(char* buffer, int32_t size, std::FILE* file) {
  if (buffer == nullptr || file == nullptr || size < 2) {
    if (buffer != nullptr && size == 1) {
      buffer[0] = '\0';
    }
    return false;
  }
  int32_t stored = 0;
  while (stored < size - 1) {
    const int character = std::fgetc(file);
    if (character == EOF) {
      buffer[stored] = '\0';
      return false;
    }
    if (character == '\n') {
      break;
    }
    if (character != '\r') {
      buffer[stored++] = static_cast<char>(character);
    }
  }
  // Ended by a line feed, or the buffer is full and the rest of the line
  // waits in the file for the next call.
  buffer[stored] = '\0';
  return true;
}

bool StripBlanks(char* text) {
  if (text == nullptr) {
    return false;
  }
  size_t start = 0;
  while (IsBlank(text[start])) {
    ++start;
  }
  size_t length = std::strlen(text + start);
  std::memmove(text, text + start, length + 1);
  while (length > 0 && IsBlank(text[length - 1])) {
    text[--length] = '\0';
  }
  return true;
}

bool SettingsStore::Save(const char* path) {
  if (path == nullptr) {
    return false;
  }
  FileHandle file(std::fopen(path, "w+t"));
  if (file == nullptr) {
    return false;
  }
  std::lock_guard<std::recursive_mutex> hold(lock);
  for (const auto& entry : entries) {
    std::fprintf(file.get(), "%c %s %c\n", '[', entry->Name(), ']');
    std::fprintf(file.get(), "%s\n\n", entry->Value());
  }
  // Write errors are not looked for; the file closes before the lock goes.
  file.reset();
  return true;
}

bool SettingsStore::Load(const char* path) {
  if (path == nullptr) {
    return false;
  }
  FileHandle file(std::fopen(path, "rt"));
  if (file == nullptr) {
    return false;
  }
  std::lock_guard<std::recursive_mutex> hold(lock);
  // The entry that the next value line belongs to.
  SettingEntry* current = nullptr;
  char line[kSettingsLineLength + 1];
  for (;;) {
    std::memset(line, 0, sizeof(line));
    // A last line without a line feed is not taken.
    if (!NextLine(line, static_cast<int32_t>(sizeof(line)), file.get())) {
      break;
    }
    StripBlanks(line);
    const size_t length = std::strlen(line);
    if (length == 0) {
      continue;
    }
    if (line[0] == '[' && line[length - 1] == ']') {
      line[length - 1] = '\0';
      char* name = line + 1;
      StripBlanks(name);
      const int32_t position = IndexOf(name);
      if (position >= 0) {
        current = entries[static_cast<size_t>(position)].get();
      } else {
        Add(name, "");
        current = entries.back().get();
      }
    } else if (current != nullptr) {
      current->SetValue(line);
      Changed();
      current = nullptr;
    }
  }
  file.reset();
  return true;
}

}  // namespace tarnwick
