// The rom library over folders made for each case: facts, refusals, bounds, ids and rescans.
#include "control/rom_library.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "sources/rom_archive.h"
#include "support/crc32.h"
#include "support/system_fixtures.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::Crc32;
using test::TempDir;

// How a file holds the rom's bytes: as they are, with the two bytes of each pair exchanged, or
// with each group of four reversed.
enum class Order { Big, ByteSwapped, WordSwapped };

// A rom of `size` bytes whose big-endian header holds `title` and `code`,
// held in `order`: the swaps are written out here, apart from the code's.
std::string Rom(const std::string& title, const std::string& code, Order order = Order::Big,
                size_t size = 0x1000) {
  std::string rom(size, '\0');
  const uint8_t magic[] = {0x80, 0x37, 0x12, 0x40};
  for (size_t index = 0; index < size; ++index) {
    // The filler changes from byte to byte and repeats after 256 bytes; index 4, for example,
    // gives 4 * 7 + 3 = 31. The first four bytes are the magic by which the library is to tell a
    // rom and its byte order.
    rom[index] = index < 4 ? static_cast<char>(magic[index]) : static_cast<char>(index * 7 + 3);
  }
  // The title field is 20 bytes at 0x20, padded with spaces; a longer title is cut. The library is
  // expected to trim it: "  WAVE RACE" has to be listed as "WAVE RACE".
  for (size_t index = 0; index < 20; ++index) {
    rom[0x20 + index] = index < title.size() ? title[index] : ' ';
  }
  // The code is four bytes at 0x3B, so callers must pass four characters; the homebrew case passes
  // four zero bytes rather than an empty string.
  for (size_t index = 0; index < 4; ++index) {
    rom[0x3B + index] = code[index];
  }
  // The swaps read from rom and write to this copy. Done in place, they would read bytes already
  // replaced.
  std::string held = rom;
  for (size_t index = 0; index + 4 <= size; ++index) {
    if (order == Order::ByteSwapped) {
      // index ^ 1 takes the other byte of the pair: the magic 80 37 12 40 is held as 37 80 40 12.
      held[index] = rom[index ^ 1];
    } else if (order == Order::WordSwapped) {
      // index ^ 3 counts backwards within the group of four: 80 37 12 40 is held as 40 12 37 80.
      held[index] = rom[index ^ 3];
    }
  }
  return held;
}

// Low byte first, as both zip and gzip store their numbers: 0x1234 is written as 34 12. Bits above
// the lowest 16 are dropped.
void Put16(std::string* out, uint32_t value) {
  out->push_back(static_cast<char>(value & 0xFF));
  out->push_back(static_cast<char>((value >> 8) & 0xFF));
}

// The low half goes first, so 0x04034B50 comes out as 50 4B 03 04, the "PK" signature that opens a
// zip.
void Put32(std::string* out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// One file to put into a zip.
struct Member {
  std::string name;
  std::string bytes;
};

// A zip whose members are stored as they are, written here byte for byte.
std::string Zip(const std::vector<Member>& members) {
  std::string zip;
  // The central directory has to follow the last member, yet each of its entries needs facts known
  // while that member is written. It is gathered here in the same loop and appended afterwards.
  std::string directory;
  for (const Member& member : members) {
    // Taken before anything of this member is appended, so it is where the member's local header
    // starts; the directory entry has to point there.
    const auto offset = static_cast<uint32_t>(zip.size());
    const uint32_t crc = Crc32(member.bytes);
    const auto size = static_cast<uint32_t>(member.bytes.size());
    const auto nameSize = static_cast<uint32_t>(member.name.size());
    Put32(&zip, 0x04034B50);  // local header
    Put16(&zip, 20);          // version needed
    Put16(&zip, 0);           // flags
    Put16(&zip, 0);           // stored
    Put16(&zip, 0);           // time
    Put16(&zip, 0x21);        // date: 1 January 1980
    Put32(&zip, crc);
    // The compressed and the plain size. They are equal because the member is stored, and for the
    // same reason the checksum can be taken over the bytes as written.
    Put32(&zip, size);
    Put32(&zip, size);
    Put16(&zip, nameSize);
    Put16(&zip, 0);
    zip += member.name + member.bytes;
    Put32(&directory, 0x02014B50);  // central directory header
    Put16(&directory, 20);
    Put16(&directory, 20);
    Put16(&directory, 0);
    Put16(&directory, 0);
    Put16(&directory, 0);
    Put16(&directory, 0x21);
    Put32(&directory, crc);
    Put32(&directory, size);
    Put32(&directory, size);
    Put16(&directory, nameSize);
    Put16(&directory, 0);  // extra
    Put16(&directory, 0);  // comment
    Put16(&directory, 0);  // disk
    Put16(&directory, 0);  // internal attributes
    Put32(&directory, 0);  // external attributes
    // A reader finds a member through this offset, counted from the start of the zip.
    Put32(&directory, offset);
    directory += member.name;
  }
  // Has to be read before the directory is appended, since the end record names the place where it
  // starts.
  const auto directoryOffset = static_cast<uint32_t>(zip.size());
  zip += directory;
  Put32(&zip, 0x06054B50);  // end of central directory
  // This disk's number and the number of the disk on which the directory starts: both 0 for a zip
  // in one piece.
  Put16(&zip, 0);
  Put16(&zip, 0);
  // The number of entries on this disk, then in the whole zip; with one disk they are the same.
  Put16(&zip, static_cast<uint32_t>(members.size()));
  Put16(&zip, static_cast<uint32_t>(members.size()));
  Put32(&zip, static_cast<uint32_t>(directory.size()));
  Put32(&zip, directoryOffset);
  // The length of the closing comment. With none, the end record is exactly the last 22 bytes of
  // the file.
  Put16(&zip, 0);
  return zip;
}

// A gzip of `bytes` in stored deflate blocks, written here byte for byte.
std::string Gzip(const std::string& bytes) {
  // The fixed ten bytes of a gzip header: the magic 1F 8B, method 8 for deflate, no flags, no
  // time, no extra flags and an unknown system. As no flag is set, no name or other field follows
  // and the deflate data starts at once.
  std::string gzip = {'\x1F', '\x8B', '\x08', '\0', '\0', '\0', '\0', '\0', '\0', '\xFF'};
  size_t at = 0;
  // The body runs at least once: empty input still needs one block marked as the last.
  do {
    // A stored block's length has 16 bits, so longer input is split: the 0x12000 (73728) bytes of
    // the "one.gz" case become blocks of 65535 and 8193 bytes.
    const size_t length = std::min<size_t>(bytes.size() - at, 0xFFFF);
    // Bit 0 marks the last block and the two type bits above it are 0 for stored. The length
    // starts at the next whole byte, so this one byte is the block's full header.
    gzip.push_back(at + length == bytes.size() ? '\x01' : '\0');
    Put16(&gzip, static_cast<uint32_t>(length));
    // The length again with its bits inverted, which an unpacker checks: 0x2001 is followed by
    // 0xDFFE.
    Put16(&gzip, static_cast<uint32_t>(~length & 0xFFFF));
    gzip += bytes.substr(at, length);
    at += length;
  } while (at < bytes.size());
  // The trailer: the checksum and the size of the unpacked bytes, not of the blocks around them.
  Put32(&gzip, Crc32(bytes));
  Put32(&gzip, static_cast<uint32_t>(bytes.size()));
  return gzip;
}

// A file of a case: its path below the folder and its bytes, or, with
// `size`, a file of that many bytes that starts with `bytes` (the rest read
// as zeros, sparse where the file system allows).
struct File {
  std::string name;
  std::string bytes;
  // At -1 the file is just its bytes; 0 or more sets the length after writing.
  int64_t size = -1;
};

// An ASSERT needs a function that returns nothing, and a failure here leaves this helper, not the
// test that called it. Tests call it again later to add files or to rewrite one under the same
// name.
void MakeFiles(const TempDir& dir, const std::vector<File>& files) {
  for (const File& file : files) {
    const fs::path path = fs::path(dir.Path()) / fs::u8path(file.name);
    // Makes missing folders on the way, such as "Sub/Games", and is content with those already
    // there.
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(test::WriteFile(path.string(), file.bytes)) << file.name;
    if (file.size >= 0) {
      // Growing a file this way lets the cases around the 32 MiB limit do without building strings
      // of that size.
      fs::resize_file(path, static_cast<uintmax_t>(file.size));
    }
  }
}

// What a case expects of one entry; `refused` is a part of the reason.
struct Expected {
  // Fields a case leaves out stay empty or 0 and are still compared, so an entry cannot show a
  // fact its case does not mention.
  std::string fileName = {};
  std::string title = {};
  std::string byteOrder = {};
  std::string gameCode = {};
  std::string region = {};
  int64_t size = 0;
  std::string archive = {};
  std::string refused = {};
};

// What a listed archive of one rom shows: the rom, or where this build
// unpacks no archives, the archive's kind and why it is refused.
Expected Archived(Expected unpacked) {
  if (CanUnpackArchives()) {
    return unpacked;
  }
  // Only the name and the archive's kind carry over. Title, byte order, code, region and size are
  // expected empty, as nothing inside the archive can be read.
  Expected told;
  told.fileName = unpacked.fileName;
  told.archive = unpacked.archive;
  told.refused = "archive, which this build cannot unpack: unpack the rom from it";
  return told;
}

// One folder to be made, the bounds to scan it with and the listing that must result. The name
// also becomes the test's name.
struct FolderCase {
  const char* name;
  std::vector<File> files;
  // The depth of subfolders and then the number of files; an empty {} takes the library's own
  // defaults.
  RomLibraryLimits limits;
  // Compared by index. Capitals sort before small letters, which puts "Sub/Games/wave.Z64" ahead
  // of "homebrew.rom".
  std::vector<Expected> entries;  // in fileName order
  bool truncated = false;
};

// GoogleTest finds this through the argument's namespace and prints the name where it would
// otherwise dump the case's bytes, so it has to stay beside FolderCase.
void PrintTo(const FolderCase& c, std::ostream* out) {
  *out << c.name;
}

class RomLibraryFolderTest : public testing::TestWithParam<FolderCase> {};

// Makes the case's files, scans them with the case's bounds and checks the listing as a whole,
// then entry by entry. Each id is also taken back through Find, for refused entries as well as
// accepted ones.
TEST_P(RomLibraryFolderTest, ListsEachRomWithItsFactsAndRefusedFilesWithTheirReason) {
  const FolderCase& c = GetParam();
  TempDir dir;
  MakeFiles(dir, c.files);
  RomLibrary library(c.limits);
  // The listing is read straight afterwards with no Refresh, so SetFolder has to have scanned by
  // the time it returns.
  library.SetFolder(dir.Path());
  const RomListing listing = library.Listing();
  EXPECT_EQ(listing.folder, dir.Path());
  EXPECT_EQ(listing.problem, "");
  EXPECT_EQ(listing.truncated, c.truncated);
  // An ASSERT, because the loop indexes both lists by the same count.
  ASSERT_EQ(listing.entries.size(), c.entries.size());
  for (size_t index = 0; index < c.entries.size(); ++index) {
    const Expected& want = c.entries[index];
    const RomEntry& got = listing.entries[index];
    SCOPED_TRACE(want.fileName);
    EXPECT_EQ(got.fileName, want.fileName);
    EXPECT_EQ(got.path, dir.Path() + "/" + want.fileName);
    EXPECT_EQ(got.title, want.title);
    EXPECT_EQ(got.byteOrder, want.byteOrder);
    EXPECT_EQ(got.gameCode, want.gameCode);
    EXPECT_EQ(got.region, want.region);
    EXPECT_EQ(got.size, want.size);
    EXPECT_EQ(got.archive, want.archive);
    // An empty text is found in any string, so the search below would accept an entry refused by
    // mistake. A rom that must be accepted is therefore compared exactly.
    if (want.refused.empty()) {
      EXPECT_EQ(got.refused, "");
    } else {
      EXPECT_NE(got.refused.find(want.refused), std::string::npos) << got.refused;
    }
    // 64 bits as 16 hexadecimal digits in small letters, leading zeros kept.
    EXPECT_EQ(got.id.size(), 16u);
    EXPECT_EQ(got.id.find_first_not_of("0123456789abcdef"), std::string::npos) << got.id;
    RomEntry found;
    ASSERT_TRUE(library.Find(got.id, &found));
    EXPECT_EQ(found.fileName, got.fileName);
  }
}

// 32 MiB, or 33554432 bytes: the largest size listed without a refusal. The cases take this size
// and one byte more.
constexpr int64_t kWindow = 0x2000000;
const char kBig[] = "big-endian .z64";
const char kByteSwapped[] = "byte-swapped .v64";
const char kWordSwapped[] = "word-swapped .n64";

// The fourth letter of a code goes with the region expected: E with USA, P with Europe, J with
// Japan; Q, and a code of zeros, with "unknown". For the bounds, "a/mid.z64" lies at depth 1 and
// "a/b/deep.z64" at depth 2, so a depth of 1 drops the latter and marks the listing truncated. The
// table is built before main runs, so the helpers it calls must work that early.
const FolderCase kFolderCases[] = {
    {"TitlesCodesAndTheThreeByteOrders",
     {{"mario.z64", Rom("SUPER MARIO 64", "NSME")},
      {"zelda.v64", Rom("ZELDA", "NZLP", Order::ByteSwapped)},
      {"kart.n64", Rom("MARIOKART64", "NKTJ", Order::WordSwapped, 0x2000)},
      {"Sub/Games/wave.Z64", Rom("  WAVE RACE", "NWRD")},
      {"homebrew.rom", Rom("HOMEBREW", std::string(4, '\0'))},
      {"odd.bin", Rom("ODD", "NODQ")}},
     {},
     {{"Sub/Games/wave.Z64", "WAVE RACE", kBig, "NWRD", "Germany", 0x1000},
      {"homebrew.rom", "HOMEBREW", kBig, "", "unknown", 0x1000},
      {"kart.n64", "MARIOKART64", kWordSwapped, "NKTJ", "Japan", 0x2000},
      {"mario.z64", "SUPER MARIO 64", kBig, "NSME", "USA", 0x1000},
      {"odd.bin", "ODD", kBig, "NODQ", "unknown", 0x1000},
      {"zelda.v64", "ZELDA", kByteSwapped, "NZLP", "Europe", 0x1000}}},
    // Only rom and archive names are listed, and files of other names that
    // start with a rom's magic; hidden files are passed over.
    {"OtherFilesOnlyWhenTheyStartAsARom",
     {{"notes.txt", "the good ones are in Sub\n"},
      {"cover.jpg", "\xFF\xD8\xFF\xE0 picture"},
      {"mario.srm", std::string(512, '\0')},
      {"manual.docx", Zip({{"word/document.xml", "<w/>"}})},
      {"nameless", Rom("NO NAME", "NNNF")},
      {"game.dat", Rom("DATA", "NDAI", Order::ByteSwapped)},
      {".hidden.z64", Rom("HIDDEN", "NHDE")},
      {".git/roms/in.z64", Rom("IN GIT", "NIGE")},
      {"._mario.z64", "\x00\x05\x16\x07 AppleDouble"}},
     {},
     {{"game.dat", "DATA", kByteSwapped, "NDAI", "Italy", 0x1000},
      {"nameless", "NO NAME", kBig, "NNNF", "France", 0x1000}}},
    {"RefusedFilesWithTheirReasons",
     {{"empty.z64", ""},
      {"text.z64", "hello, world"},
      {"tiny.n64", "ab"},
      {"huge.z64", Rom("HUGE", "NHUS"), kWindow + 1},
      {"full.z64", Rom("FULL", "NFUU"), kWindow}},
     {},
     {{"empty.z64", "", "", "", "", 0, "", "empty (0 bytes)"},
      {"full.z64", "FULL", kBig, "NFUU", "Australia", kWindow},
      {"huge.z64", "HUGE", kBig, "NHUS", "Spain", kWindow + 1, "",
       "too big: 33554433 bytes, where the disc's rom window holds 33554432 bytes"},
      {"text.z64", "", "unknown", "", "", 12, "",
       "not a Nintendo 64 rom: it starts with 68 65 6C 6C"},
      {"tiny.n64", "", "unknown", "", "", 2, "", "not a Nintendo 64 rom: it holds only 2 bytes"}}},
    {"ArchivesShowTheirOneRom",
     {{"one.zip",
       Zip({{"readme.txt", "read me"}, {"in.v64", Rom("ZIPPED", "NZPE", Order::ByteSwapped)}})},
      {"two.zip", Zip({{"a.z64", Rom("A", "NAAE")}, {"b.z64", Rom("B", "NBBE")}})},
      {"none.zip", Zip({{"a.txt", "a"}, {"b.txt", "b"}})},
      {"one.gz", Gzip(Rom("GZIPPED", "NGZJ", Order::WordSwapped, 0x12000))}},
     {},
     {Archived({"none.zip", "", "", "", "", 0, "zip", "the zip archive holds no Nintendo 64 rom"}),
      Archived({"one.gz", "GZIPPED", kWordSwapped, "NGZJ", "Japan", 0x12000, "gzip"}),
      Archived({"one.zip", "ZIPPED", kByteSwapped, "NZPE", "USA", 0x1000, "zip"}),
      Archived({"two.zip", "", "", "", "", 0, "zip",
                "the zip archive holds several roms (\"a.z64\" and \"b.z64\")"})}},
    {"DeeperFoldersThanTheDepthAreLeftOut",
     {{"top.z64", Rom("TOP", "NTPE")},
      {"a/mid.z64", Rom("MID", "NMDE")},
      {"a/b/deep.z64", Rom("DEEP", "NDPE")}},
     {1, 2000},
     {{"a/mid.z64", "MID", kBig, "NMDE", "USA", 0x1000},
      {"top.z64", "TOP", kBig, "NTPE", "USA", 0x1000}},
     true},
    {"FoldersAsDeepAsTheDepthAreListed",
     {{"top.z64", Rom("TOP", "NTPE")},
      {"a/mid.z64", Rom("MID", "NMDE")},
      {"a/b/deep.z64", Rom("DEEP", "NDPE")}},
     {2, 2000},
     {{"a/b/deep.z64", "DEEP", kBig, "NDPE", "USA", 0x1000},
      {"a/mid.z64", "MID", kBig, "NMDE", "USA", 0x1000},
      {"top.z64", "TOP", kBig, "NTPE", "USA", 0x1000}}},
    {"FilesPastTheCountAreLeftOut",
     {{"1.z64", Rom("ONE", "NONE")},
      {"2.z64", Rom("TWO", "NTWE")},
      {"3.z64", Rom("THREE", "NTHE")}},
     {4, 2},
     {{"1.z64", "ONE", kBig, "NONE", "USA", 0x1000}, {"2.z64", "TWO", kBig, "NTWE", "USA", 0x1000}},
     true},
    {"AsManyFilesAsTheCountAreListed",
     {{"notes.txt", "not counted"}, {"1.z64", Rom("ONE", "NONE")}, {"2.z64", Rom("TWO", "NTWE")}},
     {4, 2},
     {{"1.z64", "ONE", kBig, "NONE", "USA", 0x1000},
      {"2.z64", "TWO", kBig, "NTWE", "USA", 0x1000}}},
};

INSTANTIATE_TEST_SUITE_P(Folders, RomLibraryFolderTest, testing::ValuesIn(kFolderCases),
                         [](const testing::TestParamInfo<FolderCase>& param) {
                           // GoogleTest takes only letters, digits and underscores here and needs
                           // each name once, which binds the names in the table.
                           return std::string(param.param.name);
                         });

TEST(RomLibraryTest, IdsStayTheSameAcrossScansAndAreNeverReadAsPaths) {
  TempDir dir;
  // The file "a" has no extension and is listed for its magic alone. Its short name is what allows
  // its id to be checked against a published hash.
  MakeFiles(dir, {{"a", Rom("A", "NAAE")}, {"sub/b.z64", Rom("B", "NBBE")}});
  RomLibrary first;
  first.SetFolder(dir.Path());
  RomLibrary second;
  second.SetFolder(dir.Path());
  const RomListing listing = first.Listing();
  ASSERT_EQ(listing.entries.size(), 2u);
  // The 64-bit FNV-1a of "a", as its authors list it: the same in every build.
  EXPECT_EQ(listing.entries[0].id, "af63dc4c8601ec8c");
  for (const RomEntry& entry : listing.entries) {
    RomEntry found;
    // An id handed out by one library has to be found by another over the same folder, so it may
    // depend on the file's name but not on the object or the scan.
    ASSERT_TRUE(second.Find(entry.id, &found)) << entry.fileName;
    EXPECT_EQ(found.fileName, entry.fileName);
  }
  EXPECT_NE(listing.entries[0].id, listing.entries[1].id);
  // Near misses as well as paths: the name and full path of listed files, the right id in
  // capitals, with a space after it, and one digit short. Find must match the whole id exactly.
  const std::string notIds[] = {"",
                                "../x",
                                "/etc/passwd",
                                "a",
                                "sub/b.z64",
                                listing.entries[1].path,
                                "AF63DC4C8601EC8C",
                                listing.entries[0].id + " ",
                                listing.entries[0].id.substr(0, 15)};
  for (const std::string& id : notIds) {
    RomEntry found;
    EXPECT_FALSE(first.Find(id, &found)) << '"' << id << '"';
  }
}

// The generation number tells what a Refresh did: it stays while the listing is the same and goes
// up by one for each listing that differs. The steps build on each other, so each expected number
// counts from the first one.
TEST(RomLibraryTest, RefreshRescansOnlyWhenAFolderChanged) {
  TempDir dir;
  MakeFiles(dir, {{"a.z64", Rom("A", "NAAE")}, {"sub/b.z64", Rom("B", "NBBE")}});
  // A modification time of whole seconds, which every system keeps as set.
  const fs::file_time_type modified =
      std::chrono::floor<std::chrono::seconds>(fs::last_write_time(dir.File("a.z64"))) -
      std::chrono::hours(1);
  // Set before the first scan, so that the time the library first sees is the one the test can
  // restore later on.
  fs::last_write_time(dir.File("a.z64"), modified);
  RomLibrary library;
  library.SetFolder(dir.Path());
  const uint64_t first = library.Listing().generation;
  EXPECT_GT(first, 0u);

  // Nothing changed: the listing stays, a forced scan too.
  library.Refresh(false);
  EXPECT_EQ(library.Listing().generation, first);
  library.Refresh(true);
  EXPECT_EQ(library.Listing().generation, first);

  // A file added to the folder, a file in a subfolder rewritten in place.
  MakeFiles(dir, {{"c.z64", Rom("C", "NCCE")}});
  library.Refresh(false);
  RomListing listing = library.Listing();
  EXPECT_EQ(listing.generation, first + 1);
  ASSERT_EQ(listing.entries.size(), 3u);
  // The order is by name over the whole tree: "a.z64", "c.z64", "sub/b.z64". The new file moves
  // the one in the subfolder to index 2.
  EXPECT_EQ(listing.entries[1].fileName, "c.z64");
  // Rewrites a file that is already listed. Its size goes from 0x1000 to 0x3000, and a Refresh
  // without force has to notice.
  MakeFiles(dir, {{"sub/b.z64", Rom("BIGGER B", "NBBJ", Order::Big, 0x3000)}});
  library.Refresh(false);
  listing = library.Listing();
  EXPECT_EQ(listing.generation, first + 2);
  ASSERT_EQ(listing.entries.size(), 3u);
  EXPECT_EQ(listing.entries[2].title, "BIGGER B");
  EXPECT_EQ(listing.entries[2].size, 0x3000);

  // A file rewritten with as many bytes and given back its old modification
  // time: its folder's stamp stays, so no rescan reads it; nor does the
  // rescan for a file added beside it, which reads only the new file. A
  // forced one reads it.
  MakeFiles(dir, {{"a.z64", Rom("NEW A", "NAAE")}});
  // Without this line the new modification time would give the rewrite away, and the title "A"
  // expected below would be wrong.
  fs::last_write_time(dir.File("a.z64"), modified);
  library.Refresh(false);
  EXPECT_EQ(library.Listing().generation, first + 2);
  EXPECT_EQ(library.Listing().entries[0].title, "A");
  MakeFiles(dir, {{"d.z64", Rom("D", "NDDE")}});
  library.Refresh(false);
  listing = library.Listing();
  EXPECT_EQ(listing.generation, first + 3);
  ASSERT_EQ(listing.entries.size(), 4u);
  // The rescan for "d.z64" made a new listing, yet this entry still shows the old title: facts of
  // files that look unchanged are carried over, not read again.
  EXPECT_EQ(listing.entries[0].title, "A");
  EXPECT_EQ(listing.entries[2].title, "D");
  // Force reads the files again whatever their size and time say, and the title that differs at
  // last makes a new generation.
  library.Refresh(true);
  EXPECT_EQ(library.Listing().generation, first + 4);
  EXPECT_EQ(library.Listing().entries[0].title, "NEW A");

  // Files removed.
  fs::remove(dir.File("c.z64"));
  fs::remove(dir.File("d.z64"));
  library.Refresh(false);
  // What is left is "a.z64" and "sub/b.z64". This is an ASSERT because the next line takes index
  // 1.
  ASSERT_EQ(library.Listing().entries.size(), 2u);
  EXPECT_EQ(library.Listing().entries[1].fileName, "sub/b.z64");
}

TEST(RomLibraryTest, AFolderThatCannotBeReadIsToldAndSeenOnceItCan) {
  TempDir dir;
  const std::string folder = dir.File("roms");
  RomLibrary library;
  // The folder does not exist yet. It is still kept as the library's folder, with the trouble told
  // in problem and no entries.
  library.SetFolder(folder);
  RomListing listing = library.Listing();
  EXPECT_EQ(listing.folder, folder);
  EXPECT_NE(listing.problem.find("cannot be read ("), std::string::npos) << listing.problem;
  EXPECT_TRUE(listing.entries.empty());
  // The mark to compare with: a second look at a folder that is still missing changes nothing, so
  // it must not count as a new listing.
  const uint64_t missing = listing.generation;
  library.Refresh(false);
  EXPECT_EQ(library.Listing().generation, missing);

  // This also makes the folder "roms". SetFolder is not called again, so the Refresh alone has to
  // find out that the folder can now be read.
  MakeFiles(dir, {{"roms/a.z64", Rom("A", "NAAE")}});
  library.Refresh(false);
  listing = library.Listing();
  EXPECT_EQ(listing.problem, "");
  ASSERT_EQ(listing.entries.size(), 1u);
  EXPECT_GT(listing.generation, missing);

  // No folder: nothing listed, nothing told.
  library.SetFolder("");
  listing = library.Listing();
  EXPECT_EQ(listing.folder, "");
  EXPECT_EQ(listing.problem, "");
  EXPECT_TRUE(listing.entries.empty());
  // Even a forced scan has nothing to look at when no folder is set.
  library.Refresh(true);
  EXPECT_TRUE(library.Listing().entries.empty());
}

TEST(RomLibraryTest, FileLinksAreFollowedFolderLinksAreNot) {
  TempDir dir;
  TempDir outside;
  MakeFiles(dir, {{"roms/a.z64", Rom("A", "NAAE")}});
  MakeFiles(outside, {{"far.z64", Rom("FAR", "NFRE")}, {"deep/other.z64", Rom("OTHER", "NOTE")}});
  const fs::path roms = fs::path(dir.Path()) / "roms";
  std::error_code error;
  // The form with an error code does not throw. This first link also tries whether links can be
  // made at all; where they cannot, the test is skipped, and after it a failing link is a real
  // failure.
  fs::create_symlink(fs::path(outside.Path()) / "far.z64", roms / "far.z64", error);
  if (error) {
    GTEST_SKIP() << "symbolic links cannot be made here: " << error.message();
  }
  // One link back up to the folder (a loop), one out of it.
  fs::create_directory_symlink(roms, roms / "loop", error);
  ASSERT_FALSE(error) << error.message();
  fs::create_directory_symlink(fs::path(outside.Path()) / "deep", roms / "out", error);
  ASSERT_FALSE(error) << error.message();
  RomLibrary library;
  library.SetFolder(roms.string());
  const RomListing listing = library.Listing();
  // Two entries prove both halves: following "loop" would list "a.z64" again below it, following
  // "out" would add "other.z64", and not following the file link would lose "far.z64".
  ASSERT_EQ(listing.entries.size(), 2u);
  EXPECT_EQ(listing.entries[0].fileName, "a.z64");
  EXPECT_EQ(listing.entries[1].fileName, "far.z64");
  EXPECT_EQ(listing.entries[1].title, "FAR");
  // A folder link passed over is not a folder left out by the bounds, so the listing still counts
  // as whole.
  EXPECT_FALSE(listing.truncated);
}

TEST(RomLibraryTest, UnreadableFilesAreRefusedWithTheSystemsReason) {
  // A process run as root, for example, reads the files in spite of their permissions, and nothing
  // would be refused.
  if (!test::PermissionsBind()) {
    GTEST_SKIP() << "permissions do not bind this process";
  }
  TempDir dir;
  // Both files hold the same rom; only the names differ. The .z64 is listed for its name, while
  // the .txt would need its first bytes read.
  MakeFiles(dir, {{"locked.z64", Rom("LOCKED", "NLKE")}, {"locked.txt", Rom("LOCKED", "NLKE")}});
  fs::permissions(dir.File("locked.z64"), fs::perms::none);
  fs::permissions(dir.File("locked.txt"), fs::perms::none);
  RomLibrary library;
  library.SetFolder(dir.Path());
  const RomListing listing = library.Listing();
  // Given back before the checks, because a failed ASSERT leaves the test at once and would leave
  // the files locked.
  fs::permissions(dir.File("locked.z64"), fs::perms::owner_all);
  fs::permissions(dir.File("locked.txt"), fs::perms::owner_all);
  // A file of another name that cannot be read cannot be told to be a rom.
  ASSERT_EQ(listing.entries.size(), 1u);
  EXPECT_EQ(listing.entries[0].fileName, "locked.z64");
  EXPECT_EQ(listing.entries[0].refused, "cannot be read (Permission denied)");
}

// Lookups on other threads while scans swap the listing: each sees a whole
// listing, the old or the new.
TEST(RomLibraryTest, ListingAndFindGoOnWhileAScanRuns) {
  TempDir dir;
  MakeFiles(dir, {{"a.z64", Rom("A", "NAAE")}, {"b.z64", Rom("B", "NBBE")}});
  RomLibrary library;
  library.SetFolder(dir.Path());
  // Taken before the threads run. The files do not change, so this id has to be found during each
  // scan.
  const std::string id = library.Listing().entries[0].id;
  // Atomic because both threads use it: the main thread ends the reader's loop with it. The other
  // one counts the bad looks.
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done) {
      const RomListing listing = library.Listing();
      RomEntry entry;
      // A listing caught half swapped could be short, lack the id or hold the wrong entry under
      // it; any of these counts as torn.
      if (listing.entries.size() != 2 || !library.Find(id, &entry) || entry.title != "A") {
        ++torn;
      }
    }
  });
  for (int scan = 0; scan < 20; ++scan) {
    // Forced, since nothing in the folder changes and an unforced Refresh would have no reason to
    // scan.
    library.Refresh(true);
  }
  // Has to come before the join, which would otherwise wait for a reader that never stops.
  done = true;
  reader.join();
  EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace tarnwick
