// Tells a file's kind and a rom's byte order from its first bytes, and reads a rom's title.
#include "sources/rom_format.h"

#include <cstring>

namespace tarnwick {

// Compares the first four bytes with one magic in three arrangements: 80 37 12 40 as it stands,
// with the bytes of each pair swapped (37 80 40 12), and with all four reversed (40 12 37 80).
// Fewer than four bytes are Unknown.
RomByteOrder DetectRomByteOrder(const uint8_t* bytes, size_t count) {
  if (bytes == nullptr || count < 4) {
    return RomByteOrder::Unknown;
  }
  struct Magic {
    uint8_t bytes[4];
    RomByteOrder order;
  };
  static constexpr Magic kMagics[] = {
      {{0x80, 0x37, 0x12, 0x40}, RomByteOrder::BigEndian},
      {{0x37, 0x80, 0x40, 0x12}, RomByteOrder::ByteSwapped},
      {{0x40, 0x12, 0x37, 0x80}, RomByteOrder::WordSwapped},
  };
  for (const Magic& magic : kMagics) {
    if (std::memcmp(bytes, magic.bytes, 4) == 0) {
      return magic.order;
    }
  }
  return RomByteOrder::Unknown;
}

RomFileKind DetectRomFileKind(const uint8_t* bytes, size_t count) {
  if (DetectRomByteOrder(bytes, count) != RomByteOrder::Unknown) {
    return RomFileKind::Rom;
  }
  auto startsWith = [bytes, count](const char* magic, size_t length) {
    // The count is tested first so that memcmp stays within the bytes given: two bytes can match
    // gzip, but three can't match zip.
    return count >= length && std::memcmp(bytes, magic, length) == 0;
  };
  if (startsWith("PK\x03\x04", 4)) {
    return RomFileKind::Zip;
  }
  if (startsWith("7z\xBC\xAF\x27\x1C", 6)) {
    return RomFileKind::SevenZip;
  }
  if (startsWith("\x1F\x8B", 2)) {
    return RomFileKind::Gzip;
  }
  return RomFileKind::Unknown;
}

const char* RomByteOrderName(RomByteOrder order) {
  switch (order) {
    case RomByteOrder::BigEndian:
      return "big-endian .z64";
    case RomByteOrder::ByteSwapped:
      return "byte-swapped .v64";
    case RomByteOrder::WordSwapped:
      return "word-swapped .n64";
    default:
      return "unknown";
  }
}

const char* RomFileKindName(RomFileKind kind) {
  switch (kind) {
    case RomFileKind::Rom:
      return "rom";
    case RomFileKind::Zip:
      return "zip";
    case RomFileKind::SevenZip:
      return "7z";
    case RomFileKind::Gzip:
      return "gzip";
    default:
      return "unknown";
  }
}

// Fills the header in big-endian order, looking up where each byte stands in the file's own order,
// so `held` must begin at the file's first byte. Positions past `count` become blanks, which
// RomTitle trims from the title's end.
void BigEndianHeader(const uint8_t* held, size_t count, RomByteOrder order,
                     uint8_t header[kRomHeaderSize]) {
  for (size_t index = 0; index < kRomHeaderSize; ++index) {
    const auto position = static_cast<size_t>(RomFilePosition(order, static_cast<int64_t>(index)));
    header[index] = position < count ? held[position] : ' ';
  }
}

// Needs a header already in big-endian order, as BigEndianHeader leaves it; otherwise the letters
// come out shuffled.
std::string RomTitle(const uint8_t* header) {
  std::string title;
  for (size_t index = 0; index < kRomTitleSize; ++index) {
    const uint8_t byte = header[kRomTitleOffset + index];
    // Keeps 0x20 to 0x7E, so control bytes, 0x7F and everything above show as '?'.
    title += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?';
  }
  // Titles are padded with blanks (some with NULs, which show as '?' and stay).
  while (!title.empty() && title.back() == ' ') {
    // Only trailing blanks go: "AB C  " becomes "AB C", and an all-blank title becomes empty.
    title.pop_back();
  }
  return title;
}

}  // namespace tarnwick
