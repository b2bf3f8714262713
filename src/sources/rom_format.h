// Nintendo 64 rom byte orders, file kinds by their magic, and the rom header's title.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarnwick {

// The orders in which Nintendo 64 roms circulate, told by their first four
// bytes (80 37 12 40 in the console's own, big-endian, order).
enum class RomByteOrder : int32_t {
  BigEndian,    // ".z64": 80 37 12 40
  ByteSwapped,  // ".v64": 37 80 40 12, each 16-bit pair swapped
  WordSwapped,  // ".n64": 40 12 37 80, each 32-bit word little-endian
  Unknown,      // none of the three
};

// What a file's first bytes say it is. Archives are told by their own magic.
enum class RomFileKind : int32_t {
  Rom,
  Zip,       // "PK\x03\x04"
  SevenZip,  // "7z\xBC\xAF\x27\x1C"
  Gzip,      // 1F 8B
  Unknown,
};

// The rom header is this long; its title stands at 0x20 and is 20 bytes long.
inline constexpr size_t kRomHeaderSize = 0x40;
inline constexpr size_t kRomTitleOffset = 0x20;
inline constexpr size_t kRomTitleSize = 20;

// The byte order of a rom whose first `count` bytes are `bytes`; Unknown when
// fewer than four.
RomByteOrder DetectRomByteOrder(const uint8_t* bytes, size_t count);
// What the first `count` bytes of a file say it holds.
RomFileKind DetectRomFileKind(const uint8_t* bytes, size_t count);
// "big-endian .z64", "byte-swapped .v64", "word-swapped .n64", "unknown".
const char* RomByteOrderName(RomByteOrder order);
// "zip", "7z", "gzip"; "rom" or "unknown" for the others.
const char* RomFileKindName(RomFileKind kind);

// The file position whose byte stands at big-endian position `position` in a
// rom of `order`: the swaps are their own inverses.
inline int64_t RomFilePosition(RomByteOrder order, int64_t position) {
  switch (order) {
    case RomByteOrder::ByteSwapped:
      return position ^ 1;
    case RomByteOrder::WordSwapped:
      return position ^ 3;
    default:
      return position;
  }
}

// The first kRomHeaderSize bytes of a rom of `order` in big-endian order,
// from the first `count` bytes as the file holds them (`held`); blanks where
// the file ends first.
void BigEndianHeader(const uint8_t* held, size_t count, RomByteOrder order,
                     uint8_t header[kRomHeaderSize]);

// The header's title from its first kRomHeaderSize bytes in big-endian order:
// trailing blanks trimmed, bytes outside printable ASCII shown as '?'.
std::string RomTitle(const uint8_t* header);

}  // namespace tarnwick
