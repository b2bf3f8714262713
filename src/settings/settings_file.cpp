// Loading and saving settings.ini: its lines read within bounds, the file replaced in one step.
#include "settings/settings_store.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/file_replacement.h"
#include "platform/file_system.h"
#include "settings/address_text.h"
#include "settings/setting_check.h"
#include "settings/setting_table.h"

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
// `hasBytes` tells whether a regular file with bytes is there, read or not.
bool ReadSettingsFile(const char* path, std::string* contents, bool* hasBytes,
                      SettingsFileResult* result) {
  *hasBytes = false;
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
  *hasBytes = info.kind == FileKind::Regular && info.size > 0;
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

// Whether `text` holds anything but blanks and line ends.
bool HasText(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") != std::string::npos;
}

// A value from the file as a line may show it: control characters as '?'.
std::string Shown(const char* text) {
  std::string shown = text;
  for (char& character : shown) {
    const auto byte = static_cast<unsigned char>(character);
    if (byte < 0x20 || byte == 0x7F) {
      character = '?';
    }
  }
  return shown;
}

// The line for an address value that is not taken; `kept` is the value that stays.
std::string AddressRefused(const char* name, const char* value, const char* kept,
                           const char* path) {
  return std::string("\"") + name + "\" in settings file \"" + path + "\" is \"" + Shown(value) +
         "\", which is not an IPv4 address (" + kAddressForm + "); " +
         (kept[0] != '\0' ? "using " + Shown(kept) + " instead" : std::string("it stays empty"));
}

// Goes through the settings file's lines: `header` gets the name of each
// "[ name ]" line, and `value` the first other line after it, blanks stripped
// from both ends; empty lines, and lines after a value, are passed over. A
// last line without a line feed is not taken.
template <typename OnHeader, typename OnValue>
void ReadSettingLines(const std::string& contents, OnHeader header, OnValue value) {
  size_t position = 0;
  const auto next = [&contents, &position]() -> int {
    return position < contents.size() ? static_cast<unsigned char>(contents[position++]) : EOF;
  };
  bool valueDue = false;
  char line[kSettingsLineLength + 1];
  while (ReadLine(line, static_cast<int32_t>(sizeof(line)), next)) {
    StripBlanks(line);
    const size_t length = std::strlen(line);
    if (length == 0) {
      continue;
    }
    if (line[0] == '[' && line[length - 1] == ']') {
      line[length - 1] = '\0';
      char* name = line + 1;
      StripBlanks(name);
      header(static_cast<const char*>(name));
      valueDue = true;
    } else if (valueDue) {
      value(static_cast<const char*>(line));
      valueDue = false;
    }
  }
}

// The settings in a file as it is now: the names in the order first seen,
// and the value each was last given (the one a load takes).
struct FileSettings {
  std::vector<std::string> names;
  std::unordered_map<std::string, std::string> values;
};

FileSettings ParseFileSettings(const std::string& contents) {
  FileSettings file;
  std::unordered_set<std::string> seen;
  std::string current;
  ReadSettingLines(
      contents,
      [&](const char* name) {
        current = name;
        if (seen.insert(current).second) {
          file.names.push_back(current);
        }
      },
      [&](const char* value) { file.values[current] = value; });
  return file;
}

// What a save writes for `entry`, given how it stood at the last load or
// save (`base`, null when the store did not hold it then) and the file now.
std::string MergedValue(const SettingEntry& entry, const SettingBaseline* base,
                        const FileSettings& now) {
  const auto theirs = now.values.find(entry.Name());
  // The program changed it, or the file no longer holds it.
  if (base == nullptr || base->held != entry.Value() || theirs == now.values.end()) {
    return entry.Value();
  }
  // Edited in the file meanwhile: the file's text as it stands.
  if (!base->inFile || base->fileText != theirs->second) {
    return theirs->second;
  }
  return base->kept;
}

// What a save writes for `name`, a setting held back from saves: the file's
// text as it stands; without the file to merge with, what the last load or
// save found in it (`base`). None when the file does not hold it.
std::optional<std::string> HeldBackValue(const std::string& name, const SettingBaseline* base,
                                         const std::optional<FileSettings>& now) {
  if (now) {
    const auto theirs = now->values.find(name);
    if (theirs == now->values.end()) {
      return std::nullopt;
    }
    return theirs->second;
  }
  if (base == nullptr || !base->inFile) {
    return std::nullopt;
  }
  return base->kept;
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

  // The file as it is now, for the merge with what was edited in it since
  // the load; none when it is gone or cannot be read, and the save is then
  // a fresh one.
  std::optional<FileSettings> now;
  const bool merging = target == BaselineFile();
  if (merging) {
    std::string contents;
    bool hasBytes = false;
    if (ReadSettingsFile(target.c_str(), &contents, &hasBytes, nullptr)) {
      now = ParseFileSettings(contents);
    }
  }

  std::string text;
  std::unordered_map<std::string, SettingBaseline> written;
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    // What the load did not take as settings may be anything: a link to a
    // text, another program's file. It stays, while it is there.
    if (!keptFile.empty() && keptFile == target && info.kind == FileKind::Regular &&
        info.size > 0) {
      const std::string where =
          target == path ? std::string() : " (where the link \"" + std::string(path) + "\" leads)";
      return Fail(result, SettingsFileStatus::NotSettings,
                  "not saving settings over \"" + target + "\"" + where + ": " + keptWhy +
                      ", so it is kept as it is; move it away, and the next save writes a new "
                      "settings file there");
    }
    const auto write = [&text](const char* name, const std::string& value) {
      text += "[ ";
      text += name;
      text += " ]\n";
      text += value;
      text += "\n\n";
    };
    for (const auto& entry : entries) {
      const auto base = baselines.find(entry->Name());
      if (heldBack.count(entry->Name()) != 0) {
        const std::optional<std::string> kept =
            HeldBackValue(entry->Name(), base != baselines.end() ? &base->second : nullptr, now);
        if (kept) {
          write(entry->Name(), *kept);
        }
        written[entry->Name()] =
            SettingBaseline{entry->Value(), false, std::string(), kept.value_or(std::string())};
        continue;
      }
      const std::string value =
          now ? MergedValue(*entry, base != baselines.end() ? &base->second : nullptr, *now)
              : std::string(entry->Value());
      write(entry->Name(), value);
      written[entry->Name()] = SettingBaseline{entry->Value(), false, std::string(), value};
    }
    // Names the file gained since the load, which the program never held.
    if (now) {
      for (const std::string& name : now->names) {
        if (written.count(name) == 0 && baselines.count(name) == 0) {
          const auto found = now->values.find(name);
          write(name.c_str(), found != now->values.end() ? found->second : std::string());
        }
      }
    }
  }
  if (!ReplaceFileContents(target.c_str(), text, &error)) {
    return Fail(result, SettingsFileStatus::Unwritable, failed + error);
  }
  if (merging) {
    // The next save merges with what was written now, as a read finds it
    // (blanks around a value, for one, are not read back).
    const FileSettings back = ParseFileSettings(text);
    for (auto& [name, base] : written) {
      const auto found = back.values.find(name);
      base.inFile = found != back.values.end();
      base.fileText = base.inFile ? found->second : std::string();
    }
    std::lock_guard<std::recursive_mutex> hold(lock);
    baselines = std::move(written);
  }
  return true;
}

std::string SettingsStore::BaselineFile() {
  std::lock_guard<std::recursive_mutex> hold(lock);
  return baselineFile;
}

void SettingsStore::TakeBaselines(const std::string& file,
                                  const std::unordered_map<std::string, std::string>& fileValues) {
  baselineFile = file;
  baselines.clear();
  for (const auto& entry : entries) {
    const auto found = fileValues.find(entry->Name());
    const bool inFile = found != fileValues.end();
    const std::string fileText = inFile ? found->second : std::string();
    // A held-back value is not the file's: what a save keeps is the file's text.
    const bool held = heldBack.count(entry->Name()) != 0;
    baselines[entry->Name()] =
        SettingBaseline{entry->Value(), inFile, fileText, held ? fileText : entry->Value()};
  }
}

bool SettingsStore::Load(const char* path) {
  return Load(path, nullptr);
}

bool SettingsStore::Load(const char* path, SettingsFileResult* given) {
  // What happened is needed here whether or not the caller asks.
  SettingsFileResult own;
  SettingsFileResult* result = given != nullptr ? given : &own;
  *result = SettingsFileResult{};
  std::string contents;
  bool hasBytes = false;
  const bool read = ReadSettingsFile(path, &contents, &hasBytes, result);
  const std::string target = path != nullptr ? ReplaceTarget(path) : std::string();
  std::lock_guard<std::recursive_mutex> hold(lock);
  if (!read) {
    // Still the file that a save merges with: one made while the program
    // runs (the first start asks for that) keeps what it was given.
    TakeBaselines(target, {});
    // A file too large or unreadable is no settings file to write over.
    if (hasBytes) {
      keptFile = target;
      keptWhy = result->status == SettingsFileStatus::TooLarge
                    ? "it was too large to be read as settings"
                    : "it could not be read as settings";
    }
    return false;
  }
  // Each name to its entry, the first of equal names as IndexOf would find
  // it, so that a file of many names takes no search per name.
  std::unordered_map<std::string_view, SettingEntry*> byName;
  byName.reserve(entries.size());
  for (const auto& entry : entries) {
    byName.emplace(entry->Name(), entry.get());
  }
  // The entry that the next value line belongs to.
  SettingEntry* current = nullptr;
  // Whether the file's value for it is checked: an address the server would
  // bind to or answer wrongly is refused, other values are taken as they are
  // (the window and the command line hold them to their checks).
  bool currentIsChecked = false;
  Setting currentSetting{};
  // Whether a header names a setting that the program reads: the mark of its
  // own file.
  bool knownHeader = false;
  // Each value as the file writes it, taken or not, for the save's merge.
  std::unordered_map<std::string, std::string> fileValues;
  ReadSettingLines(
      contents,
      [&](const char* name) {
        Setting setting{};
        const bool known = FindSetting(name, &setting);
        knownHeader = knownHeader || known;
        currentIsChecked = known && SettingKindOf(setting) == SettingKind::Address;
        currentSetting = setting;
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
      },
      [&](const char* line) {
        fileValues[current->Name()] = line;
        if (heldBack.count(current->Name()) != 0) {
          // Held back for this run: the value stays, the file's text is
          // what the saves keep.
          return;
        }
        if (currentIsChecked && !CheckSettingValue(currentSetting, line).ok) {
          // The server would bind to or answer some other address.
          result->warnings.push_back(AddressRefused(current->Name(), line, current->Value(), path));
        } else {
          current->SetValue(line);
          Changed();
        }
      });
  TakeBaselines(target, fileValues);
  if (!knownHeader && HasText(contents)) {
    keptFile = target;
    keptWhy = "it held no settings when it was loaded";
  } else if (keptFile == target) {
    keptFile.clear();
  }
  return true;
}

}  // namespace tarnwick
