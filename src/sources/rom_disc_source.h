#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "log/message_sink.h"
#include "sources/image_file_source.h"
#include "sources/image_source.h"
#include "sources/rom_format.h"

namespace tarnwick {

// The stretch of the disc that is served from the rom file.
inline constexpr int32_t RomWindowStart = 0xA0FA00;
inline constexpr int32_t RomWindowSize = 0x2000000;  // also the largest rom accepted
inline constexpr int32_t RomWindowEnd = RomWindowStart + RomWindowSize;

// The emulator disc image's file name; its folder is the creator's to give.
inline constexpr char EmulatorImageName[] = "n64emu.gcm";
// Longest emulator image path that is opened, as for the path settings.
inline constexpr size_t kLongestImagePath = 1023;

// The emulator image in `folder`, which ends in the separator. Empty when the
// folder is (it could not be had) or the path would be longer than
// kLongestImagePath: such a path is refused rather than cut, since a cut one
// could name another file.
std::string EmulatorImagePath(const std::string& folder);

// How the rom is served.
struct RomOptions {
  // "Convert Rom" 1: byte-swapped and word-swapped roms are served big-endian.
  bool bigEndian = false;
  // "Serve Unknown Rom" 1: a file without a rom's magic is served as it is.
  bool serveUnknown = false;
};

// The emulator disc image with the rom spliced into its rom window. Window
// offsets past the rom's end read as 0xFF; every other offset is the image's.
// The rom is a file (its byte order told by its first bytes) or the one rom
// of a zip, 7z or gzip archive, unpacked into memory at Open. A rom file is
// held to the size it had at Open: bytes that it gains later read as past its
// end, so the console never sees a rom that was not the one told.
class RomDiscSource final : public ImageSource {
 public:
  // `imagePath` names the emulator image; an empty one (its folder could not
  // be had) opens nothing. `stop`, when given, ends the unpacking of an
  // archive as soon as it is set: Open then fails without a message, since
  // nothing went wrong.
  RomDiscSource(MessageSink& log, std::string imagePath, RomOptions options = {},
                const std::atomic<bool>* stop = nullptr);
  ~RomDiscSource() override;
  RomDiscSource(const RomDiscSource&) = delete;
  RomDiscSource& operator=(const RomDiscSource&) = delete;

  // `path` names the rom. Opens the emulator image first, then the rom, and
  // tells the log which of them failed, or what the rom file holds instead of
  // a rom; an opened rom is told with its title, byte order and size.
  bool Open(const char* path) override;
  bool Close() override;
  // The emulator image's size; the rom does not count.
  int32_t GetSize() override;
  // The image's end, or the rom window's where the image ends before it.
  int32_t DataEnd() override;
  // The window piece always counts in full, whatever the rom supplies. -1
  // when the image or the rom fails to deliver bytes it holds. Converted roms
  // read at any offset and length.
  int32_t Read(void* buffer, int32_t offset, int32_t length) override;

 private:
  // Opens the rom itself once the image is open; false after telling why.
  bool OpenRom(const char* path);
  // Takes the rom out of the archive at `path`, of `kind`, and names its entry.
  bool UnpackArchive(const char* path, RomFileKind kind, std::string* entryName);
  // The rom's bytes [from, from + count) as the file holds them: the count
  // delivered, short at the rom's end, or -1.
  int32_t ReadRomAsHeld(uint8_t* target, int64_t from, int32_t count);
  // As served: in big-endian order when converting.
  int32_t ReadRom(uint8_t* target, int64_t from, int32_t count);

  MessageSink& log;
  const std::string imagePath;
  const RomOptions options;
  const std::atomic<bool>* const stop;
  ImageFileSource romFile;
  ImageFileSource imageFile;
  // An archive's rom, held whole; empty for a rom file.
  std::vector<uint8_t> romBytes;
  bool romInMemory = false;
  RomByteOrder order = RomByteOrder::Unknown;
  bool convert = false;
  std::vector<uint8_t> scratch;  // a converted read's bytes as held
  int32_t romSize = 0;
};

}  // namespace tarnwick
