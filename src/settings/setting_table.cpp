// The settings' table: names, defaults, ranges and messages, and the image types' texts.
#include "settings/setting_table.h"

#include <cstring>
#include <iterator>

namespace tarnwick {
namespace {

// Keeps one constant row for each setting and answers for its name, default, kind and range from
// that row. A setting's number is its row's index, so those lookups are plain array accesses,
// while a search by name walks the rows. Checks at compile time hold the table to the order,
// length and bounds that the lookups and the value checks rely on. The rows never change, so
// pointers into them stay valid for the whole run.
struct SettingRow {
  Setting setting;
  const char* name;
  const char* defaultText;  // null: no default
  SettingKind kind;
  SettingRange range;
  bool ranged;
};

// Fills the range of rows whose `ranged` is false. Its null message must not be used as text, so
// SettingRangeOf hides it behind a null pointer.
constexpr SettingRange kNoRange{0, 0, nullptr};
// Both port rows share this, so the message says "Port" rather than either setting's name.
constexpr SettingRange kPortRange{0, 65535, "Port must be between %d and %d"};

// The image types' stored texts, at their values' positions.
constexpr const char* kImageTypeTexts[] = {"0", "1", "2", "3", "4"};
// A text is found by its type's number, so RomDisc at 4 needs five entries; one too few or too
// many stops the build.
static_assert(std::size(kImageTypeTexts) == static_cast<size_t>(ImageType::RomDisc) + 1);

// In the order of the enumeration, which is the order of the defaults.
constexpr SettingRow kSettings[] = {
    {Setting::GcAddress, "GC Address", "192.168.1.32", SettingKind::Address, kNoRange, false},
    {Setting::PcAddress, "PC Address", "192.168.1.100", SettingKind::Address, kNoRange, false},
    {Setting::GcPort, "GC Port", "1190", SettingKind::Range, kPortRange, true},
    {Setting::PcPort, "PC Port", "5173", SettingKind::Range, kPortRange, true},
    {Setting::Delay,
     "Delay",
     "20",
     SettingKind::Range,
     {0, 1000, "Delay must be between %d and %d"},
     true},
    {Setting::Cache,
     "Cache",
     "4",
     SettingKind::Range,
     {0, 100, "Cache must be between %d and %d"},
     true},
    {Setting::Frequency,
     "Frequency",
     "16",
     SettingKind::Range,
     {0, 1000, "Frequency must be between %d and %d"},
     true},
    {Setting::Echo, "Echo", "1", SettingKind::Flag, kNoRange, false},
    {Setting::ImageType, "Image Type", kImageTypeTexts[static_cast<size_t>(ImageType::RomDisc)],
     SettingKind::ImageType, kNoRange, false},
    {Setting::N64RomName, "N64 Rom Name", "", SettingKind::Path, kNoRange, false},
    {Setting::ImageName, "Image Name", nullptr, SettingKind::Path, kNoRange, false},
    {Setting::AspiDrive, "Aspi Drive", nullptr, SettingKind::Path, kNoRange, false},
    {Setting::SptiDrive, "Spti Drive", nullptr, SettingKind::Path, kNoRange, false},
    {Setting::DebugMode, "Debug Mode", nullptr, SettingKind::Flag, kNoRange, false},
    {Setting::ConvertRom,
     "Convert Rom",
     nullptr,
     SettingKind::Flag,
     {0, 1, "Convert Rom must be between %d and %d"},
     true},
    {Setting::ServeUnknownRom,
     "Serve Unknown Rom",
     nullptr,
     SettingKind::Flag,
     {0, 1, "Serve Unknown Rom must be between %d and %d"},
     true},
    {Setting::EvenPacing,
     "Even Pacing",
     nullptr,
     SettingKind::Flag,
     {0, 1, "Even Pacing must be between %d and %d"},
     true},
    {Setting::AutoPace,
     "Auto Pace",
     nullptr,
     SettingKind::Flag,
     {0, 1, "Auto Pace must be between %d and %d"},
     true},
    // Without it, automatic pacing stays at or below kUnsetAutoPaceCeiling.
    {Setting::AutoPaceCeiling,
     "Auto Pace Ceiling",
     nullptr,
     SettingKind::Range,
     {16, 102400, "Auto Pace Ceiling must be between %d and %d"},
     true},
    // Without it, "n64emu.gcm" is looked for in the session's folders.
    {Setting::EmulatorImage, "Emulator Image", nullptr, SettingKind::Path, kNoRange, false},
    {Setting::WebPage, "Web Page", nullptr, SettingKind::WebAddress, kNoRange, false},
    {Setting::RomFolder, "Rom Folder", nullptr, SettingKind::Path, kNoRange, false},
    // Separated by blanks or commas.
    {Setting::WebHostNames, "Web Host Names", nullptr, SettingKind::Text, kNoRange, false},
};

// Row trusts the position and never compares keys: two swapped rows would give each setting the
// other's name, default and range.
constexpr bool RowsFollowTheEnumeration() {
  for (size_t index = 0; index < std::size(kSettings); ++index) {
    if (static_cast<size_t>(kSettings[index].setting) != index) {
      return false;
    }
  }
  return true;
}
static_assert(RowsFollowTheEnumeration(), "a setting's row must stand at its key's position");
// The order check alone would pass a table that lacks its last rows, and Row would then read past
// the end. With the last key at 22, there must be 23 rows.
static_assert(std::size(kSettings) == static_cast<size_t>(kLastSetting) + 1,
              "every key has its row");

// CheckSettingValue tests bounds only where a row has them and lets the Range kind through
// otherwise, so a number's row without bounds would take any text. A flag may go without, as Echo
// does.
constexpr bool RangesFitTheKinds() {
  for (const SettingRow& row : kSettings) {
    if (row.kind == SettingKind::Range && !row.ranged) {
      return false;
    }
    if (row.kind == SettingKind::Flag && row.ranged &&
        (row.range.lowest != 0 || row.range.highest != 1)) {
      return false;
    }
  }
  return true;
}
static_assert(RangesFitTheKinds(), "a number has bounds, and a flag's are 0 and 1");

// There is no bounds test here: a number cast to Setting must lie between 0 and kLastSetting.
const SettingRow& Row(Setting setting) {
  return kSettings[static_cast<size_t>(setting)];
}

}  // namespace

const char* SettingName(Setting setting) {
  return Row(setting).name;
}

const char* SettingDefault(Setting setting) {
  return Row(setting).defaultText;
}

SettingKind SettingKindOf(Setting setting) {
  return Row(setting).kind;
}

// Null sends CheckSettingValue on to its check by kind; otherwise the pointer leads into the table
// and is not the caller's to free.
const SettingRange* SettingRangeOf(Setting setting) {
  const SettingRow& row = Row(setting);
  return row.ranged ? &row.range : nullptr;
}

std::string SettingRangeMessage(Setting setting) {
  const SettingRange* range = SettingRangeOf(setting);
  if (range == nullptr) {
    return "";
  }
  std::string text = range->message;
  // Each pass fills the first mark left, so the lowest bound must come first: Delay's "%d and %d"
  // becomes "0 and %d", then "0 and 1000". A message with fewer than two marks would make replace
  // throw, as find then gives npos.
  for (const int32_t bound : {range->lowest, range->highest}) {
    const size_t mark = text.find("%d");
    text.replace(mark, 2, std::to_string(bound));
  }
  return text;
}

bool FindSetting(const char* name, Setting* setting) {
  if (name == nullptr) {
    return false;
  }
  for (const SettingRow& row : kSettings) {
    // The match is exact, case and inner blanks included: "gc port" does not find "GC Port".
    if (std::strcmp(row.name, name) == 0) {
      // A null `setting` only asks whether the name is known. When no row matches, the caller's
      // variable keeps what it held.
      if (setting != nullptr) {
        *setting = row.setting;
      }
      return true;
    }
  }
  return false;
}

const char* ImageTypeText(ImageType type) {
  // A negative type turns into a very large index, so the one upper test below refuses values on
  // both sides of the enumeration.
  const auto index = static_cast<size_t>(type);
  return index < std::size(kImageTypeTexts) ? kImageTypeTexts[index] : "";
}

}  // namespace tarnwick
