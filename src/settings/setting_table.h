// Every setting the program reads or writes, the image types, and the table of their rules.
#pragma once

#include <cstdint>
#include <string>

namespace tarnwick {

// Every setting the program reads or writes. The first ten have defaults and
// come in the order the defaults are added (and so saved).
enum class Setting : int32_t {
  GcAddress,
  PcAddress,
  GcPort,
  PcPort,
  Delay,
  Cache,
  Frequency,
  Echo,
  ImageType,
  N64RomName,
  // No default: absent until the window or the command line sets them.
  ImageName,
  AspiDrive,
  SptiDrive,
  DebugMode,
  ConvertRom,       // 0: the rom as the file holds it; 1: big-endian
  ServeUnknownRom,  // 1: a file without a rom's magic is served anyway
  EvenPacing,       // 1: one block every Delay / Frequency ms instead of bursts
  AutoPace,         // 1: the server finds the pace from the console's resends
  AutoPaceCeiling,  // KiB/s that automatic pacing never goes above
  EmulatorImage,    // the rom disc's "n64emu.gcm" by its path
  WebPage,          // "ADDRESS:PORT" of tarnwick-serve's web page; empty: no page
  RomFolder,        // the folder whose roms the web page lists
  WebHostNames,     // names the page's Host header may carry besides the addresses; the last key
};

// The last key: the defaults are added by walking up to it.
inline constexpr Setting kLastSetting = Setting::WebHostNames;

// "Auto Pace Ceiling" while it is unset, in KiB/s: about the most the
// console's serial bus to its adapter can drain. It is not one of the
// defaults, so that "settings.ini" holds the setting only once it is set.
inline constexpr int32_t kUnsetAutoPaceCeiling = 4096;

// The values of "Image Type": the source a start opens.
enum class ImageType : int32_t {
  File = 0,
  Folder = 1,  // offered by the old window, never served
  AspiDrive = 2,
  SptiDrive = 3,
  RomDisc = 4,  // the default, and the only kind the window offers
};

// Longest path or drive setting that a start opens: a longer one would be cut
// and name another file, so it is refused.
inline constexpr int32_t kLongestPathSetting = 1023;

// What a setting's value is, and so how it is checked and shown.
enum class SettingKind : int32_t {
  Range,       // a whole number within the row's bounds
  Flag,        // a switch: 0 off, any other number on; 0 or 1 where the row has bounds
  Address,     // an IPv4 address as ParseAddress reads it
  Path,        // a file or drive that a start opens: at most kLongestPathSetting characters
  ImageType,   // one of the ImageType values that a start serves
  WebAddress,  // "ADDRESS:PORT" with an IPv4 address and a port 1 to 65535, or empty
  Text,        // any text
};

// The range the window and the command line hold an integer setting to, and
// the message that names it, with two %d for the bounds.
struct SettingRange {
  int32_t lowest;
  int32_t highest;
  const char* message;
};

// The setting's name in the store and in "settings.ini".
const char* SettingName(Setting setting);
// The default's text; null for a setting without a default.
const char* SettingDefault(Setting setting);
// The setting's kind.
SettingKind SettingKindOf(Setting setting);
// The checked range; null for a setting without one.
const SettingRange* SettingRangeOf(Setting setting);
// The range message with its bounds filled in, e.g. "Port must be between 0
// and 65535"; empty for a setting without a range.
std::string SettingRangeMessage(Setting setting);
// The setting stored under `name`; false for a name the program does not read.
bool FindSetting(const char* name, Setting* setting);

// An image type as its stored text, e.g. "4"; empty for a value outside the enumeration.
const char* ImageTypeText(ImageType type);

}  // namespace tarnwick
