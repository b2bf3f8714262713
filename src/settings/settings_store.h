// SettingsStore: the settings as named entries, and how loading or saving the file went.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "settings/setting_table.h"

namespace tarnwick {

// Largest settings file that Load reads: a real one is well under 1 KiB, and
// the bound keeps a wrong path (a disc image, a log) from costing time and memory.
constexpr int64_t kSettingsFileMaxBytes = 1024 * 1024;

// How a load or a save of the settings file went.
enum class SettingsFileStatus {
  Ok,
  Missing,      // load: nothing at the path (a first run, or a mistyped name)
  NotRegular,   // a folder, device, FIFO or socket: never read from, never replaced
  TooLarge,     // load: more than kSettingsFileMaxBytes
  Unreadable,   // load: no path, or the file cannot be opened or read
  Unwritable,   // save: no path, or the new file cannot be written whole or put in place
  NotSettings,  // save: the file there held no setting when it was loaded, and is kept
};

struct SettingsFileResult {
  SettingsFileStatus status = SettingsFileStatus::Ok;
  // Empty when Ok; else one English line that names the path and the reason,
  // e.g. `settings file "/x/settings.ini" is not a regular file`.
  std::string reason;
  // Load: one line for each value of the file that was not taken (an address
  // that is no IPv4 address), naming the setting and the file; the load is
  // still Ok.
  std::vector<std::string> warnings;
};

// One named setting: both texts are owned copies.
class SettingEntry {
 public:
  // A null text is taken as an empty one, so an entry always holds two texts.
  SettingEntry(const char* name, const char* value);

  const char* Name() const { return name.get(); }
  const char* Value() const { return value.get(); }
  // Replace the text with a fresh copy; a null text changes nothing. The text
  // may be the entry's own, as the copy is made before the old one goes.
  void SetName(const char* text);
  void SetValue(const char* text);

 private:
  std::unique_ptr<char[]> name;
  std::unique_ptr<char[]> value;
};

// How one setting stood when the settings file was last read or written:
// what tells a save which side has changed it since.
struct SettingBaseline {
  std::string held;      // the program's value
  bool inFile = false;   // whether the file gave it a value
  std::string fileText;  // that value, as written in the file
  std::string kept;      // what a save writes while neither side changes it
};

// The process-wide store of named settings, in insertion order, under one
// recursive lock so that the window's thread and the server's worker can both
// use it. Names match exactly and case-sensitively. A null text argument is
// never dereferenced: the operation gives its failure result and changes
// nothing.
class SettingsStore {
 public:
  SettingsStore() = default;
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  int32_t IndexOf(const char* name);
  SettingEntry* Find(const char* name);
  bool Contains(const char* name);
  // Copies the value into `buffer` (at most size - 1 characters, zero-filled
  // and terminated). False, buffer untouched, when absent, an argument is null
  // or `size` is below 1.
  bool GetString(const char* name, char* buffer, int32_t size);
  // Converts as strtol with base 0, saturating to 32 bits; a text without
  // digits gives 0. False, integer untouched, when absent.
  bool GetInt(const char* name, int32_t* value);
  bool Add(const char* name, const char* value);
  bool AddInt(const char* name, int32_t value);
  bool Update(const char* name, const char* value);
  bool Set(const char* name, const char* value);
  bool SetInt(const char* name, int32_t value);
  bool Remove(const char* name);
  void Clear();

  // Holds the setting's current value back from every save: while it keeps
  // that value, a save writes the setting as the file holds it (and leaves it
  // out when the file does not), and a load leaves the value as it is. A
  // value set for one run only (a command line's) so stays out of the file;
  // once the setting is given another value, it is saved as any other. A
  // name the store does not hold is passed over.
  void HoldBack(const char* name);

  // The same by key, for every reader and writer outside this folder: the
  // table gives the name.
  bool Has(Setting setting);
  // The value as GetInt reads it; `absent` when the store does not hold it.
  int32_t Int(Setting setting, int32_t absent = 0);
  // The whole text; empty when absent.
  std::string Text(Setting setting);
  // An address setting read with ParseAddress (highest byte first); false,
  // `*address` 0, when absent or not an IPv4 address.
  bool Address(Setting setting, uint32_t* address);
  bool Set(Setting setting, const char* value);
  bool SetInt(Setting setting, int32_t value);

  // The settings file in use, for the messages that tell where a setting is
  // changed; the bare file name until a front end names one.
  void SetFilePath(std::string path);
  std::string FilePath();

  // The settings file: three lines per setting ("[ name ]", value, empty line).
  //
  // Load reads a regular file of at most kSettingsFileMaxBytes whole, then
  // takes it into the store: a name already there gets the file's value in
  // place, a new name is added at the end, in the file's order. Anything
  // else (no path, nothing at the path, a folder, a FIFO or device, a larger
  // file, a read error) is refused, without waiting on it, and leaves the
  // store as it was. The time taken grows with the file's size alone.
  //
  // An address setting ("GC Address", "PC Address") whose value in the file
  // is not an IPv4 address keeps the value it had, with a line in the
  // result's warnings. A file with text but no header of a setting that the
  // program reads (a link to some text, another program's file), or one too
  // large or unreadable, is remembered: Save does not write over it.
  bool Load(const char* path);
  // The same, with what happened in `result` (when not null).
  bool Load(const char* path, SettingsFileResult* result);
  // Save writes the whole store to a new file beside `path` and checks every
  // step (writes, flush to disk, close), then puts it in the place of the old
  // one in one step, so a reader finds the old file or the new one, whole.
  //
  // Saved to the file that Load read (or found missing), the save keeps what
  // was edited in it meanwhile: the file is read again, and a setting whose
  // value the program has not changed since the load (or the last save) is
  // written as the file holds it now, even a text that Load would refuse;
  // a setting the program changed is written with the program's value, and
  // so is one the file no longer holds (a deleted file gets a fresh save).
  // Names that the file gained meanwhile follow the store's, in the file's
  // order. The store's values stay as they are. Without an edit, the file
  // is the store's, as written to any other path. A setting held back
  // (HoldBack) is written as the file holds it, or not at all.
  // When `path` is a symbolic link, the file it leads to is replaced and the
  // link stays. A folder, device or FIFO at `path` is never replaced, nor a
  // file that Load found to hold no settings (NotSettings). On any failure
  // the old file stays as it was and the new one is removed.
  bool Save(const char* path);
  // The same, with what happened in `result` (when not null).
  bool Save(const char* path, SettingsFileResult* result);

  // Number of entries, and the entry at a position (none outside the range);
  // for tests and the file writer.
  int32_t Count();
  const SettingEntry* At(int32_t position);

  // Changes with every write to the store, so that a caller can tell whether
  // a step wrote anything; it is read without the lock.
  uint64_t Version() const { return version.load(std::memory_order_acquire); }

 private:
  void Changed() { version.fetch_add(1, std::memory_order_acq_rel); }
  // The file that Save merges with.
  std::string BaselineFile();
  // Every entry's baseline, from `file` whose values (as written there, by
  // name) are `fileValues`; under the lock.
  void TakeBaselines(const std::string& file,
                     const std::unordered_map<std::string, std::string>& fileValues);

  std::atomic<uint64_t> version{0};
  std::recursive_mutex lock;
  std::vector<std::unique_ptr<SettingEntry>> entries;
  std::string filePath;
  // The file (where a link leads) that a load found to hold something other
  // than settings, which a save does not write over, and why; empty when none.
  std::string keptFile;
  std::string keptWhy;

  // The file (where a link leads) that the baselines were taken from, which
  // Save merges with; empty when none.
  std::string baselineFile;
  // By name, for every entry the store held then.
  std::unordered_map<std::string, SettingBaseline> baselines;

  // The names whose values are held back from saves (HoldBack); a name goes
  // when its value changes or the entry goes.
  std::unordered_set<std::string> heldBack;
};

// Longest line piece the settings file reader takes in one go; its buffer is
// one byte larger for the terminator.
constexpr int32_t kSettingsLineLength = 1024;

// Reads one line of `file` into `buffer` of `size` bytes: at most size - 1
// characters, always terminated. A line feed or the end of the file ends the
// line; carriage returns are dropped. A longer line is cut after size - 1
// characters and its rest comes with the next call. False at the end of the
// file (the characters gathered by that call are still stored), on a null
// argument, or when `size` is below 2 (nothing is read).
bool NextLine(char* buffer, int32_t size, std::FILE* file);
// Removes blanks and tabs from both ends of `text`, in place.
bool StripBlanks(char* text);

// Adds the ten default settings in their order (existing names keep their values).
void AddDefaultSettings(SettingsStore& store);

}  // namespace tarnwick
