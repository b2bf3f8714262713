#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "log/message_sink.h"
#include "sources/image_file_source.h"
#include "sources/image_source.h"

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

// The emulator disc image with the rom spliced into its rom window. Window
// offsets past the rom's end read as 0xFF; every other offset is the image's.
// Both files are plain byte streams; nothing in them is checked.
class RomDiscSource final : public ImageSource {
 public:
  // `imagePath` names the emulator image; an empty one (its folder could not
  // be had) opens nothing.
  RomDiscSource(MessageSink& log, std::string imagePath);
  ~RomDiscSource() override;
  RomDiscSource(const RomDiscSource&) = delete;
  RomDiscSource& operator=(const RomDiscSource&) = delete;

  // `path` names the rom. Opens the emulator image first, then the rom, and
  // tells the log which of them failed.
  bool Open(const char* path) override;
  bool Close() override;
  // The emulator image's size; the rom does not count.
  int32_t GetSize() override;
  // The window piece always counts in full, whatever the rom supplies. -1
  // when the image or the rom fails to deliver bytes it holds.
  int32_t Read(void* buffer, int32_t offset, int32_t length) override;

 private:
  MessageSink& log;
  const std::string imagePath;
  ImageFileSource romFile;
  ImageFileSource imageFile;
  int32_t romSize = 0;
};

}  // namespace tarnwick
