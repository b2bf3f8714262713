// The rom disc: the emulator disc image with a rom spliced into its window.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "log/message_sink.h"
#include "sources/disc_layout.h"
#include "sources/image_file_source.h"
#include "sources/image_source.h"
#include "sources/rom_source.h"
#include "sources/spliced_source.h"

namespace tarnwick {

// The emulator disc image's file name; its folder is the creator's to give.
inline constexpr char EmulatorImageName[] = "n64emu.gcm";
// Longest emulator image path that is opened, as for the path settings.
inline constexpr size_t kLongestImagePath = 1023;

// The emulator image in `folder`, which ends in the separator. Empty when the
// folder is (it could not be had) or the path would be longer than
// kLongestImagePath: such a path is refused rather than cut, since a cut one
// could name another file.
std::string EmulatorImagePath(const std::string& folder);

// The emulator disc image with the rom spliced into its rom window. Window
// offsets past the rom's end read as 0xFF; every other offset is the image's.
// The rom is taken in as RomSource does: a file or the one rom of an
// archive, held to the size it had at Open.
class RomDiscSource final : public ImageSource {
 public:
  // `imagePath` names the emulator image; an empty one (its folder could not
  // be had) opens nothing. `stop`, when given, ends the unpacking of an
  // archive as soon as it is set: Open then fails without a message, since
  // nothing went wrong. `remedy` ends the line of an image that does not
  // open: what to do about it (by default, to put it there).
  RomDiscSource(MessageSink& log, std::string imagePath, RomOptions options = {},
                const std::atomic<bool>* stop = nullptr, std::string remedy = {});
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
  // The emulator image's own size, 2 GiB and more included.
  int64_t FullSize() override;
  // The image's end, or the rom window's where the image ends before it.
  int32_t DataEnd() override;
  // The window piece always counts in full, whatever the rom supplies. -1
  // when the image or the rom fails to deliver bytes it holds. Converted roms
  // read at any offset and length.
  int32_t Read(void* buffer, int32_t offset, int32_t length) override;

 private:
  MessageSink& log;
  const std::string imagePath;
  const std::string remedy;
  ImageFileSource imageFile;
  RomSource rom;
  SplicedSource disc{imageFile, rom, RomWindowStart, RomWindowSize, 0xFF};
};

}  // namespace tarnwick
