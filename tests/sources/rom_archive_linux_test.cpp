// Roms in zip, 7z and gzip archives, which the test writes with libarchive.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sources/rom_disc_source.h"
#include "support/archive_fixture.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

using test::ArchiveKind;
using test::RecordingSink;
using test::TempDir;
using test::WriteArchive;

// A rom of `size` bytes as WriteRomFile writes it, byte-swapped when asked.
std::string RomBytes(size_t size, bool byteSwapped) {
  std::string rom(size, '\0');
  test::FillRom(reinterpret_cast<uint8_t*>(rom.data()), 0, size, 6);
  if (byteSwapped) {
    for (size_t at = 0; at + 2 <= size; at += 2) {
      std::swap(rom[at], rom[at + 1]);
    }
  }
  return rom;
}

// A rom of `size` bytes with the fixture's header and zeros after it: quick to
// pack and unpack, for a case that looks at the size alone.
std::string ZeroRom(size_t size) {
  std::string rom = RomBytes(64, false);
  rom.resize(size, '\0');
  return rom;
}

using Files = std::vector<std::pair<std::string, std::string>>;

struct ArchiveCase {
  const char* name;
  ArchiveKind kind;
  // The archive's files (name, bytes), made when the case runs: the table
  // is built in every test process.
  Files (*files)();
  bool opens;
  std::string lines;  // what the log holds; "%p" stands for the archive's path
};

class RomArchiveTest : public testing::TestWithParam<ArchiveCase> {};

TEST_P(RomArchiveTest, TheOneRomIsServedOrTheArchiveIsTold) {
  const ArchiveCase& c = GetParam();
  TempDir dir;
  const std::string image = dir.File(EmulatorImageName);
  ASSERT_TRUE(test::WritePatternFile(image, RomWindowStart + 8192));
  const std::string path = dir.File("archive");
  ASSERT_TRUE(WriteArchive(path, c.kind, c.files()));

  RecordingSink log;
  RomOptions options;
  options.bigEndian = true;
  RomDiscSource source(log, image, options);
  EXPECT_EQ(source.Open(path.c_str()), c.opens);
  std::string lines = c.lines;
  for (size_t mark; (mark = lines.find("%p")) != std::string::npos;) {
    lines.replace(mark, 2, path);
  }
  EXPECT_EQ(log.Text(), lines);
  if (!c.opens) {
    EXPECT_EQ(log.Failures(), lines);
    return;
  }
  // The rom, served big-endian, then 0xFF.
  const std::string expected = RomBytes(3000, false);
  std::vector<uint8_t> bytes(4000);
  ASSERT_EQ(source.Read(bytes.data(), RomWindowStart, 4000), 4000);
  for (size_t index = 0; index < bytes.size(); ++index) {
    ASSERT_EQ(bytes[index], index < expected.size() ? static_cast<uint8_t>(expected[index]) : 0xFF)
        << index;
  }
}

const std::string kNoRom =
    "Error opening N64 Rom file\nThe zip archive \"%p\" holds no Nintendo 64 rom (no file "
    "starting with 80 37 12 40 in any byte order, and not one file alone); choose an archive of "
    "one rom\n";

INSTANTIATE_TEST_SUITE_P(
    RomDisc, RomArchiveTest,
    testing::Values(
        ArchiveCase{"zip", ArchiveKind::Zip,
                    [] {
                      return Files{{"readme.txt", "hello"}, {"game.z64", RomBytes(3000, false)}};
                    },
                    true,
                    "Rom \"TARNWICK TEST\" (big-endian .z64), 3000 bytes, unpacked from "
                    "\"game.z64\" in the zip archive\n"},
        ArchiveCase{"sevenZip", ArchiveKind::SevenZip,
                    [] {
                      return Files{{"game.v64", RomBytes(3000, true)}};
                    },
                    true,
                    "Rom \"TARNWICK TEST\" (byte-swapped .v64), 3000 bytes, unpacked from "
                    "\"game.v64\" in the 7z archive, served big-endian\n"},
        ArchiveCase{"gzip", ArchiveKind::Gzip,
                    [] {
                      return Files{{"game.z64", RomBytes(3000, false)}};
                    },
                    true,
                    "Rom \"TARNWICK TEST\" (big-endian .z64), 3000 bytes, unpacked from "
                    "\"data\" in the gzip archive\n"},
        ArchiveCase{"zipOfOneFileWithoutMagic", ArchiveKind::Zip,
                    [] {
                      return Files{{"game.bin", "not a rom at all"}};
                    },
                    false,
                    "Error opening N64 Rom file\n\"%p\" is not a Nintendo 64 rom: it starts with "
                    "6E 6F 74 20, where a rom starts with 80 37 12 40 in one of its byte orders; "
                    "choose the rom itself, or set \"Serve Unknown Rom\" to 1 to serve the file "
                    "as it is\n"},
        ArchiveCase{"zipWithoutRom", ArchiveKind::Zip,
                    [] {
                      return Files{{"a.txt", "a"}, {"b.txt", "b"}};
                    },
                    false, kNoRom},
        ArchiveCase{
            "zipWithTwoRoms", ArchiveKind::Zip,
            [] {
              return Files{{"one.z64", RomBytes(3000, false)}, {"two.v64", RomBytes(3000, true)}};
            },
            false,
            "Error opening N64 Rom file\nThe zip archive \"%p\" holds several roms "
            "(\"one.z64\" and \"two.v64\"); unpack the one to serve and choose it\n"},
        ArchiveCase{"zipWithTooBigRom", ArchiveKind::Zip,
                    [] {
                      return Files{{"big.z64", ZeroRom(RomWindowSize + 1)}};
                    },
                    false,
                    "Error Rom is too big\n\"big.z64\" in \"%p\" holds 33554433 bytes; a rom may "
                    "hold 33554432 bytes at most\n"}),
    [](const testing::TestParamInfo<ArchiveCase>& param) { return param.param.name; });

}  // namespace
}  // namespace tarnwick
