// A Nintendo 64 rom as a source: a rom file or the one rom of an archive, in
// the byte order it is held in or converted to big-endian.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "log/message_sink.h"
#include "sources/image_file_source.h"
#include "sources/image_source.h"
#include "sources/rom_format.h"

namespace tarnwick {

// How the rom is served.
struct RomOptions {
  // "Convert Rom" 1: byte-swapped and word-swapped roms are served big-endian.
  bool bigEndian = false;
  // "Serve Unknown Rom" 1: a file without a rom's magic is served as it is.
  bool serveUnknown = false;
  // The setting that names the rom, for the messages that say what to choose.
  const char* settingName = "N64 Rom Name";
};

// The rom's bytes from offset 0 to its end, at most RomWindowSize of them.
// The rom is a file (its byte order told by its first bytes) or the one rom
// of a zip, 7z or gzip archive, unpacked into memory at Open. A rom file is
// held to the size it had at Open: bytes that it gains later read as past its
// end, so the console never sees a rom that was not the one told.
class RomSource final : public ImageSource {
 public:
  // `stop`, when given, ends the unpacking of an archive as soon as it is
  // set: Open then fails without a message, since nothing went wrong.
  RomSource(MessageSink& log, RomOptions options = {}, const std::atomic<bool>* stop = nullptr);
  ~RomSource() override;
  RomSource(const RomSource&) = delete;
  RomSource& operator=(const RomSource&) = delete;

  // `path` names the rom. Tells the log why it cannot be served, or what the
  // file holds instead of a rom; an opened rom is told with its title, byte
  // order and size.
  bool Open(const char* path) override;
  bool Close() override;
  // The rom's size at Open.
  int32_t GetSize() override;
  // Short at the rom's end; -1 when the rom fails to deliver bytes it holds.
  // Converted roms read at any offset and length.
  int32_t Read(void* buffer, int32_t offset, int32_t length) override;

 private:
  // Opens the rom itself; false after telling why.
  bool OpenRom(const char* path);
  // Takes the rom out of the archive at `path`, of `kind`, and names its entry.
  bool UnpackArchive(const char* path, RomFileKind kind, std::string* entryName);
  // Lets go of what an open took.
  void Release();
  // The rom's bytes [from, from + count) as the file holds them: the count
  // delivered, short at the rom's end, or -1.
  int32_t ReadRomAsHeld(uint8_t* target, int64_t from, int32_t count);
  // As served: in big-endian order when converting.
  int32_t ReadRom(uint8_t* target, int64_t from, int32_t count);

  MessageSink& log;
  const RomOptions options;
  const std::atomic<bool>* const stop;
  ImageFileSource romFile;
  // An archive's rom, held whole; empty for a rom file.
  std::vector<uint8_t> romBytes;
  bool romInMemory = false;
  RomByteOrder order = RomByteOrder::Unknown;
  bool convert = false;
  std::vector<uint8_t> scratch;  // a converted read's bytes as held
  int32_t romSize = 0;
};

}  // namespace tarnwick
