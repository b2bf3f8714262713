#include "settings/settings_store.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/file_system.h"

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

// One line by NextLine's rules from `next`, which gives the characters one by
// one and EOF at the end; the arguments are valid.
template <typename NextCharacter>
bool ReadLine(char* buffer, int32_t size, NextCharacter next) {
  int32_t stored = 0;
  while (stored < size - 1) {
    const int character = next();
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
  // waits for the next call.
  buffer[stored] = '\0';
  return true;
}

// Puts what went wrong into `result` (when not null); always false.
bool Fail(SettingsFileResult* result, SettingsFileStatus status, std::string reason) {
  if (result != nullptr) {
    result->status = status;
    result->reason = std::move(reason);
  }
  return false;
}

// A path given as no path, or as an empty one (which names no file, whatever
// the system's call would say), is refused with `status`.
bool CheckPathGiven(const char* path, SettingsFileStatus status, SettingsFileResult* result) {
  if (path == nullptr) {
    return Fail(result, status, "no settings file was named");
  }
  if (path[0] == '\0') {
    return Fail(result, status, "the settings file's path is empty");
  }
  return true;
}

// Only a regular file of at most kSettingsFileMaxBytes is read; `file` is how
// a reason names it.
bool CheckReadable(const FileInfo& info, const std::string& file, SettingsFileResult* result) {
  switch (info.kind) {
    case FileKind::Regular:
      break;
    case FileKind::Folder:
      return Fail(result, SettingsFileStatus::NotRegular,
                  file + " is a folder, not a regular file");
    default:
      return Fail(result, SettingsFileStatus::NotRegular, file + " is not a regular file");
  }
  if (info.size > kSettingsFileMaxBytes) {
    return Fail(result, SettingsFileStatus::TooLarge,
                file + " is " + std::to_string(info.size) + " bytes; at most " +
                    std::to_string(kSettingsFileMaxBytes) + " bytes are read");
  }
  return true;
}

// The whole settings file at `path` into `contents`, when it may be read.
bool ReadSettingsFile(const char* path, std::string* contents, SettingsFileResult* result) {
  if (!CheckPathGiven(path, SettingsFileStatus::Unreadable, result)) {
    return false;
  }
  const std::string file = "settings file \"" + std::string(path) + "\"";
  FileInfo info;
  std::string error;
  // The kind first, so that a FIFO or a device is never opened at all.
  if (!PathInfo(path, &info, &error)) {
    return Fail(result, SettingsFileStatus::Unreadable, "cannot open " + file + ": " + error);
  }
  if (info.kind == FileKind::Missing) {
    return Fail(result, SettingsFileStatus::Missing, "cannot open " + file + ": " + error);
  }
  if (!CheckReadable(info, file, result)) {
    return false;
  }
  FileHandle stream(OpenForReading(path, &error));
  if (stream == nullptr) {
    return Fail(result, SettingsFileStatus::Unreadable, "cannot open " + file + ": " + error);
  }
  // Again on what was opened: the path may name something else by now.
  if (!StreamInfo(stream.get(), &info, &error)) {
    return Fail(result, SettingsFileStatus::Unreadable, "cannot read " + file + ": " + error);
  }
  if (!CheckReadable(info, file, result)) {
    return false;
  }
  // Read to the end, but never far past the bound: the file may have grown
  // since it was measured.
  contents->clear();
  contents->reserve(static_cast<size_t>(info.size));
  char chunk[4096];
  while (contents->size() <= static_cast<size_t>(kSettingsFileMaxBytes)) {
    const size_t got = std::fread(chunk, 1, sizeof chunk, stream.get());
    contents->append(chunk, got);
    if (got < sizeof chunk) {
      break;
    }
  }
  if (std::ferror(stream.get()) != 0) {
    return Fail(result, SettingsFileStatus::Unreadable,
                "cannot read " + file + ": " + std::strerror(errno));
  }
  if (contents->size() > static_cast<size_t>(kSettingsFileMaxBytes)) {
    return Fail(result, SettingsFileStatus::TooLarge,
                file + " has grown past " + std::to_string(kSettingsFileMaxBytes) +
                    " bytes; at most " + std::to_string(kSettingsFileMaxBytes) + " bytes are read");
  }
  return true;
}

}  // namespace

bool NextLine(char* buffer, int32_t size, std::FILE* file) {
  if (buffer == nullptr || file == nullptr || size < 2) {
    if (buffer != nullptr && size == 1) {
      buffer[0] = '\0';
    }
    return false;
  }
  return ReadLine(buffer, size, [file] { return std::fgetc(file); });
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
  return Save(path, nullptr);
}

bool SettingsStore::Save(const char* path, SettingsFileResult* result) {
  if (result != nullptr) {
    *result = SettingsFileResult{};
  }
  if (!CheckPathGiven(path, SettingsFileStatus::Unwritable, result)) {
    return false;
  }
  const std::string failed = "cannot save settings to \"" + std::string(path) + "\": ";
  const std::string target = ReplaceTarget(path);
  FileInfo info;
  std::string error;
  if (!PathInfo(target.c_str(), &info, &error)) {
    return Fail(result, SettingsFileStatus::Unwritable, failed + error);
  }
  // A device or FIFO would be replaced by a file, a folder cannot be.
  if (info.kind == FileKind::Folder || info.kind == FileKind::Other) {
    return Fail(result, SettingsFileStatus::NotRegular, failed + "it is not a regular file");
  }
  // A file that may not be written is not replaced either.
  if (info.kind == FileKind::Regular && !info.writable) {
    return Fail(result, SettingsFileStatus::Unwritable,
                failed + std::strerror(info.writeError != 0 ? info.writeError : EACCES));
  }

  std::string text;
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    for (const auto& entry : entries) {
      text += "[ ";
      text += entry->Name();
      text += " ]\n";
      text += entry->Value();
      text += "\n\n";
    }
  }

  std::string temporary;
  std::FILE* file = CreateFileBeside(target.c_str(), &temporary, &error);
  if (file == nullptr) {
    return Fail(result, SettingsFileStatus::Unwritable, failed + error);
  }
  bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (!written) {
    error = std::strerror(errno);
  } else {
    written = FlushToDisk(file, &error);
  }
  // A close can fail too (a write that the system had put off).
  if (std::fclose(file) != 0 && written) {
    error = std::strerror(errno);
    written = false;
  }
  if (!written || !MoveFileOver(temporary.c_str(), target.c_str(), &error)) {
    std::remove(temporary.c_str());
    return Fail(result, SettingsFileStatus::Unwritable, failed + error);
  }
  return true;
}

bool SettingsStore::Load(const char* path) {
  return Load(path, nullptr);
}

bool SettingsStore::Load(const char* path, SettingsFileResult* result) {
  if (result != nullptr) {
    *result = SettingsFileResult{};
  }
  std::string contents;
  if (!ReadSettingsFile(path, &contents, result)) {
    return false;
  }
  std::lock_guard<std::recursive_mutex> hold(lock);
  // Each name to its entry, the first of equal names as IndexOf would find
  // it, so that a file of many names takes no search per name.
  std::unordered_map<std::string_view, SettingEntry*> byName;
  byName.reserve(entries.size());
  for (const auto& entry : entries) {
    byName.emplace(entry->Name(), entry.get());
  }
  size_t position = 0;
  const auto next = [&contents, &position]() -> int {
    return position < contents.size() ? static_cast<unsigned char>(contents[position++]) : EOF;
  };
  // The entry that the next value line belongs to.
  SettingEntry* current = nullptr;
  char line[kSettingsLineLength + 1];
  for (;;) {
    // A last line without a line feed is not taken.
    if (!ReadLine(line, static_cast<int32_t>(sizeof(line)), next)) {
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
      const auto found = byName.find(name);
      if (found != byName.end()) {
        current = found->second;
      } else {
        entries.push_back(std::make_unique<SettingEntry>(name, ""));
        current = entries.back().get();
        // The key is the entry's own copy of the name, not the line's.
        byName.emplace(current->Name(), current);
        Changed();
      }
    } else if (current != nullptr) {
      current->SetValue(line);
      Changed();
      current = nullptr;
    }
  }
  return true;
}

}  // namespace tarnwick
