// Rom intake: a rom file or an archive's rom opened, its byte order told and
// converted, and what stands in the way told to the user.
#include "sources/rom_source.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "log/printable_text.h"
#include "platform/local_system.h"
#include "sources/disc_layout.h"
#include "sources/rom_archive.h"

namespace tarnwick {

RomSource::RomSource(MessageSink& messageLog, RomOptions romOptions,
                     const std::atomic<bool>* stopRequest)
    : log(messageLog), options(romOptions), stop(stopRequest) {}

RomSource::~RomSource() {
  Close();
}

bool RomSource::Open(const char* path) {
  if (isOpen) {
    return true;
  }
  if (path == nullptr) {
    return false;
  }
  if (!OpenRom(path)) {
    Release();
    return false;
  }
  isOpen = true;
  return true;
}

bool RomSource::OpenRom(const char* path) {
  if (!romFile.Open(path)) {
    log.Fail("Error opening N64 Rom file\n");
    if (path[0] == '\0') {
      log.Fail("No rom is chosen: \"%s\" is empty; choose the rom to serve\n", options.settingName);
    } else {
      log.Fail("The rom %s (\"%s\") could not be opened (%s)\n", PrintableText(path).c_str(),
               options.settingName, ReadFailureReason(path).c_str());
    }
    return false;
  }
  // A rom that cannot be measured (a pipe, say) cannot be read by offset.
  const int32_t size = romFile.GetSize();
  if (size < 0) {
    log.Fail("Error opening N64 Rom file\n");
    log.Fail("The size of the rom %s (\"%s\") cannot be read: choose a rom file\n",
             PrintableText(path).c_str(), options.settingName);
    return false;
  }
  if (size == 0) {
    log.Fail("Error opening N64 Rom file\n");
    log.Fail("\"%s\" is empty (0 bytes); choose the file that holds the game\n",
             PrintableText(path).c_str());
    return false;
  }
  uint8_t head[kRomHeaderSize] = {};
  const int32_t headCount = romFile.Read(head, 0, static_cast<int32_t>(sizeof head));
  if (headCount < 0) {
    log.Fail("Error opening N64 Rom file\n");
    return false;
  }
  const RomFileKind kind = DetectRomFileKind(head, static_cast<size_t>(headCount));
  std::string from;
  if (kind == RomFileKind::Zip || kind == RomFileKind::SevenZip || kind == RomFileKind::Gzip) {
    romFile.Close();
    std::string entryName;
    if (!UnpackArchive(path, kind, &entryName)) {
      return false;
    }
    // An archive made from a stream names its one entry nothing.
    from = entryName.empty() ? ", unpacked from the unnamed entry"
                             : ", unpacked from \"" + PrintableText(entryName) + "\"";
    from += std::string(" in the ") + RomFileKindName(kind) + " archive";
  } else {
    if (size > RomWindowSize) {
      log.Fail("Error Rom is too big\n");
      log.Fail("The rom %s is %d bytes; at most %d bytes (32 MiB) fit the disc's rom window\n",
               PrintableText(path).c_str(), static_cast<int>(size),
               static_cast<int>(RomWindowSize));
      return false;
    }
    romSize = size;
  }

  // The header in big-endian order, blanks where the rom ends first.
  uint8_t held[kRomHeaderSize] = {};
  const int32_t heldCount = ReadRomAsHeld(held, 0, static_cast<int32_t>(sizeof held));
  if (heldCount < 0) {
    log.Fail("Error opening N64 Rom file\n");
    return false;
  }
  order = DetectRomByteOrder(held, static_cast<size_t>(heldCount));
  if (order == RomByteOrder::Unknown) {
    if (!options.serveUnknown) {
      log.Fail("Error opening N64 Rom file\n");
      if (heldCount < 4) {
        log.Fail(
            "\"%s\" is not a Nintendo 64 rom: it holds only %d bytes; choose the rom itself, or "
            "set \"Serve Unknown Rom\" to 1 to serve the file as it is\n",
            PrintableText(path).c_str(), heldCount);
      } else {
        log.Fail(
            "\"%s\" is not a Nintendo 64 rom: it starts with %02X %02X %02X %02X, where a rom "
            "starts with 80 37 12 40 in one of its byte orders; choose the rom itself, or set "
            "\"Serve Unknown Rom\" to 1 to serve the file as it is\n",
            PrintableText(path).c_str(), held[0], held[1], held[2], held[3]);
      }
      return false;
    }
    log.Printf("Rom of unknown kind, %d bytes, served as the file holds it\n", romSize);
    convert = false;
    return true;
  }
  convert = options.bigEndian && order != RomByteOrder::BigEndian;
  uint8_t header[kRomHeaderSize];
  BigEndianHeader(held, static_cast<size_t>(heldCount), order, header);
  log.Printf("Rom \"%s\" (%s), %d bytes%s%s\n", RomTitle(header).c_str(), RomByteOrderName(order),
             romSize, from.c_str(), convert ? ", served big-endian" : "");
  return true;
}

bool RomSource::UnpackArchive(const char* path, RomFileKind kind, std::string* entryName) {
  if (!CanUnpackArchives()) {
    log.Fail("Error opening N64 Rom file\n");
    log.Fail(
        "\"%s\" is a %s archive, which this build cannot unpack; unpack the rom from it first "
        "and choose the rom file\n",
        PrintableText(path).c_str(), RomFileKindName(kind));
    return false;
  }
  UnpackedRom unpacked;
  switch (UnpackRom(path, RomWindowSize, &unpacked, stop)) {
    case UnpackResult::Unpacked:
      break;
    case UnpackResult::Stopped:
      return false;
    case UnpackResult::TooBig:
      log.Fail("Error Rom is too big\n");
      if (unpacked.entrySize >= 0) {
        log.Fail("\"%s\" in \"%s\" holds %lld bytes; a rom may hold %d bytes at most\n",
                 PrintableText(unpacked.entryName).c_str(), PrintableText(path).c_str(),
                 static_cast<long long>(unpacked.entrySize), RomWindowSize);
      } else {
        log.Fail("\"%s\" in \"%s\" holds more than %d bytes, the most a rom may hold\n",
                 PrintableText(unpacked.entryName).c_str(), PrintableText(path).c_str(),
                 RomWindowSize);
      }
      return false;
    case UnpackResult::NoRom:
      log.Fail("Error opening N64 Rom file\n");
      log.Fail(
          "The %s archive \"%s\" holds no Nintendo 64 rom (no file starting with 80 37 12 40 in "
          "any byte order, and not one file alone); choose an archive of one rom\n",
          RomFileKindName(kind), PrintableText(path).c_str());
      return false;
    case UnpackResult::SeveralRoms:
      log.Fail("Error opening N64 Rom file\n");
      log.Fail(
          "The %s archive \"%s\" holds several roms (%s); unpack the one to serve and choose "
          "it\n",
          RomFileKindName(kind), PrintableText(path).c_str(),
          PrintableText(unpacked.detail).c_str());
      return false;
    default:
      log.Fail("Error opening N64 Rom file\n");
      log.Fail("The %s archive \"%s\" cannot be unpacked: %s\n", RomFileKindName(kind),
               PrintableText(path).c_str(), PrintableText(unpacked.detail).c_str());
      return false;
  }
  if (unpacked.bytes.empty()) {
    log.Fail("Error opening N64 Rom file\n");
    log.Fail("\"%s\" in \"%s\" is empty (0 bytes); choose the file that holds the game\n",
             PrintableText(unpacked.entryName).c_str(), PrintableText(path).c_str());
    return false;
  }
  romBytes = std::move(unpacked.bytes);
  *entryName = unpacked.entryName;
  romInMemory = true;
  romSize = static_cast<int32_t>(romBytes.size());
  return true;
}

int32_t RomSource::ReadRomAsHeld(uint8_t* target, int64_t from, int32_t count) {
  // The rom's size at Open is its end, also for a file that grows since.
  if (from >= romSize) {
    return 0;
  }
  const auto delivered = static_cast<int32_t>(std::min<int64_t>(count, romSize - from));
  if (!romInMemory) {
    return romFile.Read(target, static_cast<int32_t>(from), delivered);
  }
  std::memcpy(target, romBytes.data() + from, static_cast<size_t>(delivered));
  return delivered;
}

int32_t RomSource::ReadRom(uint8_t* target, int64_t from, int32_t count) {
  if (!convert) {
    return ReadRomAsHeld(target, from, count);
  }
  if (from >= romSize) {
    return 0;
  }
  const auto delivered = static_cast<int32_t>(std::min<int64_t>(count, romSize - from));
  // The swaps stay within a 4-byte word: the words around the piece hold it.
  const int64_t first = from & ~int64_t{3};
  const int64_t last = (from + delivered + 3) & ~int64_t{3};
  scratch.resize(static_cast<size_t>(last - first));
  const int32_t held = ReadRomAsHeld(scratch.data(), first, static_cast<int32_t>(scratch.size()));
  if (held < 0) {
    return -1;
  }
  // A rom that ends inside a word has no whole word there to swap: its last
  // bytes read as past the end.
  const int32_t unit = order == RomByteOrder::WordSwapped ? 4 : 2;
  const int64_t whole = romSize - romSize % unit;
  for (int32_t index = 0; index < delivered; ++index) {
    const int64_t position = RomFilePosition(order, from + index) - first;
    target[index] =
        from + index < whole && position < held ? scratch[static_cast<size_t>(position)] : 0xFF;
  }
  return delivered;
}

void RomSource::Release() {
  romFile.Close();
  romBytes.clear();
  romBytes.shrink_to_fit();
  romInMemory = false;
  order = RomByteOrder::Unknown;
  convert = false;
  romSize = 0;
}

bool RomSource::Close() {
  if (isOpen) {
    Release();
    isOpen = false;
  }
  return true;
}

int32_t RomSource::GetSize() {
  if (!isOpen) {
    return -1;
  }
  return romSize;
}

int32_t RomSource::Read(void* buffer, int32_t offset, int32_t length) {
  if (!isOpen || buffer == nullptr || offset < 0 || length < 0) {
    return -1;
  }
  return ReadRom(static_cast<uint8_t*>(buffer), offset, length);
}

}  // namespace tarnwick
