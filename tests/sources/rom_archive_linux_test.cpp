// Roms in zip, 7z and gzip archives, which the test writes with libarchive.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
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

using test::ArchiveFile;
using test::ArchiveKind;
using test::RecordingSink;
using test::TempDir;
using test::WriteArchive;

// A rom of `size` bytes in `order` as WriteRomFile writes it, swapped.
std::string RomBytes(size_t size, bool byteSwapped) {
  std::string rom(size, '\0');
  for (size_t index = 0; index < size; ++index) {
    // The same generator and seed give both the archived file and the expected bytes, so the two
    // cannot drift apart.
    rom[index] = static_cast<char>(test::RomByte(index, 6));
  }
  if (byteSwapped) {
    // Swaps the bytes of each pair, so 80 37 12 40 becomes 37 80 40 12. An odd last byte would
    // stay in place.
    for (size_t at = 0; at + 2 <= size; at += 2) {
      std::swap(rom[at], rom[at + 1]);
    }
  }
  return rom;
}

struct ArchiveCase {
  const char* name;
  ArchiveKind kind;
  std::vector<ArchiveFile> files;
  bool opens;
  std::string lines;  // what the log holds; "%p" stands for the archive's path
  // A 7z of the first file alone, with no name, as 7-Zip makes of a stream.
  bool nameless = false;
};

class RomArchiveTest : public testing::TestWithParam<ArchiveCase> {};

TEST_P(RomArchiveTest, TheOneRomIsServedOrTheArchiveIsTold) {
  const ArchiveCase& c = GetParam();
  TempDir dir;
  const std::string image = dir.File(EmulatorImageName);
  ASSERT_TRUE(test::WritePatternFile(image, RomWindowStart + 8192));
  const std::string path = dir.File("archive");
  // Files of many MiB of zeros are written quickly with deflate.
  const bool large = std::any_of(c.files.begin(), c.files.end(),
                                 [](const ArchiveFile& file) { return file.zeros > 0; });
  ASSERT_TRUE(c.nameless ? test::WriteNamelessSevenZip(path, c.files.front().bytes)
                         : WriteArchive(path, c.kind, c.files, large ? "deflate" : nullptr));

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
  // Whatever the names hold, the log's only control characters are its own line ends.
  const std::string& text = log.Text();
  EXPECT_TRUE(std::none_of(text.begin(), text.end(), [](char byte) {
    return (byte != '\n' && static_cast<unsigned char>(byte) < 0x20) || byte == '\x7f';
  })) << text;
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

// Expected for an archive of several files without a rom among them. A file alone in its archive
// is judged as the rom itself and gets the message about its first bytes instead.
const std::string kNoRom =
    "Error opening N64 Rom file\nThe zip archive \"%p\" holds no Nintendo 64 rom (no file "
    "starting with 80 37 12 40 in any byte order, and not one file alone); choose an archive of "
    "one rom\n";

INSTANTIATE_TEST_SUITE_P(
    RomDisc, RomArchiveTest,
    testing::Values(
        ArchiveCase{"zip",
                    ArchiveKind::Zip,
                    {{"readme.txt", "hello"}, {"game.z64", RomBytes(3000, false)}},
                    true,
                    "Rom \"TARNWICK TEST\" (big-endian .z64), 3000 bytes, unpacked from "
                    "\"game.z64\" in the zip archive\n"},
        ArchiveCase{"sevenZip",
                    ArchiveKind::SevenZip,
                    {{"game.v64", RomBytes(3000, true)}},
                    true,
                    "Rom \"TARNWICK TEST\" (byte-swapped .v64), 3000 bytes, unpacked from "
                    "\"game.v64\" in the 7z archive, served big-endian\n"},
        ArchiveCase{"gzip",
                    ArchiveKind::Gzip,
                    {{"game.z64", RomBytes(3000, false)}},
                    true,
                    "Rom \"TARNWICK TEST\" (big-endian .z64), 3000 bytes, unpacked from "
                    "\"data\" in the gzip archive\n"},
        ArchiveCase{"zipOfOneFileWithoutMagic",
                    ArchiveKind::Zip,
                    {{"game.bin", "not a rom at all"}},
                    false,
                    "Error opening N64 Rom file\n\"%p\" is not a Nintendo 64 rom: it starts with "
                    "6E 6F 74 20, where a rom starts with 80 37 12 40 in one of its byte orders; "
                    "choose the rom itself, or set \"Serve Unknown Rom\" to 1 to serve the file "
                    "as it is\n"},
        ArchiveCase{
            "zipWithoutRom", ArchiveKind::Zip, {{"a.txt", "a"}, {"b.txt", "b"}}, false, kNoRom},
        ArchiveCase{"zipWithTwoRoms",
                    ArchiveKind::Zip,
                    {{"one.z64", RomBytes(3000, false)}, {"two.v64", RomBytes(3000, true)}},
                    false,
                    "Error opening N64 Rom file\nThe zip archive \"%p\" holds several roms "
                    "(\"one.z64\" and \"two.v64\"); unpack the one to serve and choose it\n"},
        // Names that would set a terminal's title, clear its screen and print
        // lines of their own are printed with their controls spelt out.
        ArchiveCase{"zipWithEscapesInTheRomsName",
                    ArchiveKind::Zip,
                    {{"\x1b]0;owned\x07\nServer stopped\n.z64", RomBytes(3000, false)}},
                    true,
                    "Rom \"TARNWICK TEST\" (big-endian .z64), 3000 bytes, unpacked from "
                    "\"\\x1b]0;owned\\x07\\x0aServer stopped\\x0a.z64\" in the zip archive\n"},
        ArchiveCase{"zipWithTwoRomsWithEscapesInTheirNames",
                    ArchiveKind::Zip,
                    {{"\x1b[2J\r.z64", RomBytes(3000, false)},
                     {"\x9b"
                      "2J.v64",
                      RomBytes(3000, true)}},
                    false,
                    "Error opening N64 Rom file\nThe zip archive \"%p\" holds several roms "
                    "(\"\\x1b[2J\\x0d.z64\" and \"\\x9b2J.v64\"); unpack the one to serve and "
                    "choose it\n"},
        ArchiveCase{"zipWithTooBigRom",
                    ArchiveKind::Zip,
                    // A rom's header, then zeros: the table is built in
                    // every test process, so no 32 MiB is made here.
                    {{"big.z64", RomBytes(64, false), RomWindowSize + 1 - 64}},
                    false,
                    "Error Rom is too big\n\"big.z64\" in \"%p\" holds 33554433 bytes; a rom may "
                    "hold 33554432 bytes at most\n"},
        // Made from standard input: the one entry has no name.
        ArchiveCase{"sevenZipOfOneNamelessRom",
                    ArchiveKind::SevenZip,
                    {{"", RomBytes(3000, false)}},
                    true,
                    "Rom \"TARNWICK TEST\" (big-endian .z64), 3000 bytes, unpacked from the "
                    "unnamed entry in the 7z archive\n",
                    true},
        // A file bigger than any rom ends the scan (reading past it would
        // unpack all of it): what follows is not looked at.
        ArchiveCase{"sevenZipScanEndsPastTheLargestRom",
                    ArchiveKind::SevenZip,
                    {{"game.z64", RomBytes(3000, false)},
                     {"zeros", "", RomWindowSize + 1},
                     {"second.v64", RomBytes(3000, true)}},
                    true,
                    "Rom \"TARNWICK TEST\" (big-endian .z64), 3000 bytes, unpacked from "
                    "\"game.z64\" in the 7z archive\n"},
        ArchiveCase{"sevenZipOfAFileBiggerThanARomFirst",
                    ArchiveKind::SevenZip,
                    {{"zeros", "", RomWindowSize + 1}, {"game.z64", RomBytes(3000, false)}},
                    false,
                    "Error Rom is too big\n\"zeros\" in \"%p\" holds 33554433 bytes; a rom may "
                    "hold 33554432 bytes at most\n"}),
    [](const testing::TestParamInfo<ArchiveCase>& param) { return param.param.name; });

// A stop asked for before the rom is unpacked leaves the archive unread:
// the open fails without a word, since nothing went wrong, and holds nothing.
TEST(RomArchiveStop, AStopLeavesTheArchiveAtOnce) {
  TempDir dir;
  const std::string image = dir.File(EmulatorImageName);
  ASSERT_TRUE(test::WritePatternFile(image, RomWindowStart + 8192));
  const std::string path = dir.File("archive");
  ASSERT_TRUE(WriteArchive(path, ArchiveKind::SevenZip, {{"game.z64", RomBytes(3000, false)}}));

  RecordingSink log;
  std::atomic<bool> stop{true};
  RomDiscSource source(log, image, {}, &stop);
  EXPECT_FALSE(source.Open(path.c_str()));
  EXPECT_EQ(log.Text(), "");
  uint8_t byte = 0;
  EXPECT_EQ(source.Read(&byte, RomWindowStart, 1), -1);

  // Without the stop the same source opens it.
  stop = false;
  EXPECT_TRUE(source.Open(path.c_str()));
}

}  // namespace
}  // namespace tarnwick
