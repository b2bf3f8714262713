// The web page's token file: made private, kept across starts, renewed on demand, remade when
// malformed.
#include "web/web_token.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "support/system_fixtures.h"
#include "support/temp_dir.h"

namespace tarnwick::web {
namespace {

// Reads the file whole, line ends included. A file that cannot be opened gives an empty string, so
// a comparison with a token and its newline then fails.
std::string FileText(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The mask drops the file type bits: a regular file's 0100600 becomes 0600. A failed stat gives
// -1, which equals no mode, so a missing file cannot pass as private.
int ModeOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
}

// Readable by its owner only: mode 0600 where files have mode bits; a
// Windows file keeps its folder's access list, which has nothing to compare.
void ExpectOwnerOnly(const std::string& path) {
  if (test::FilesHaveModeBits()) {
    EXPECT_EQ(ModeOf(path), 0600);
  }
}

TEST(WebToken, IsMadeOnceAsAPrivateFileAndKeptAcrossStarts) {
  test::TempDir folder;
  std::string first;
  std::string error;
  ASSERT_TRUE(LoadOrCreateWebToken(folder.Path(), false, &first, &error)) << error;
  EXPECT_EQ(first.size(), 32u);
  EXPECT_TRUE(WellFormedWebToken(first));
  const std::string path = folder.File(kWebTokenFileName);
  // The newline belongs to the file alone; the returned token comes without it.
  EXPECT_EQ(FileText(path), first + "\n");
  ExpectOwnerOnly(path);

  std::string second;
  // Starts out non-empty so that the check below proves the call cleared it; an untouched empty
  // string would pass too.
  std::string notice = "unset";
  ASSERT_TRUE(LoadOrCreateWebToken(folder.Folder(), false, &second, &error, &notice)) << error;
  EXPECT_EQ(second, first);
  EXPECT_EQ(notice, "");
}

TEST(WebToken, RenewMakesAnotherToken) {
  test::TempDir folder;
  std::string first;
  std::string renewed;
  std::string error;
  ASSERT_TRUE(LoadOrCreateWebToken(folder.Path(), false, &first, &error)) << error;
  ASSERT_TRUE(LoadOrCreateWebToken(folder.Path(), true, &renewed, &error)) << error;
  EXPECT_NE(renewed, first);
  // The file must hold the new token as well, or the next start would bring back the old one.
  EXPECT_EQ(FileText(folder.File(kWebTokenFileName)), renewed + "\n");
  ExpectOwnerOnly(folder.File(kWebTokenFileName));
}

TEST(WebToken, MalformedFileIsReplacedWithANotice) {
  // In order: empty, a bare newline, 16 digits instead of 32, the right length but with "zz"
  // outside the hex digits, and two 16-digit halves split by a space, 33 characters in all.
  const char* kMalformed[] = {"", "\n", "0123456789abcdef\n", "zz23456789abcdef0123456789abcdef\n",
                              "0123456789abcdef 0123456789abcdef\n"};
  for (const char* text : kMalformed) {
    SCOPED_TRACE(text);
    test::TempDir folder;
    const std::string path = folder.File(kWebTokenFileName);
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the load reads it.
    std::ofstream(path) << text;
    chmod(path.c_str(), 0644);
    std::string token;
    std::string error;
    std::string notice;
    ASSERT_TRUE(LoadOrCreateWebToken(folder.Path(), false, &token, &error, &notice)) << error;
    EXPECT_TRUE(WellFormedWebToken(token));
    EXPECT_NE(notice.find("held no token"), std::string::npos) << notice;
    EXPECT_EQ(FileText(path), token + "\n");
    ExpectOwnerOnly(path);
  }
}

TEST(WebToken, FileOthersCouldReadIsKeptButMadePrivate) {
  if (!test::FilesHaveModeBits()) {
    GTEST_SKIP() << "SKIP: files here have no bits for other users (Windows: the token file keeps "
                    "its folder's access list)";
  }
  test::TempDir folder;
  const std::string path = folder.File(kWebTokenFileName);
  // 32 hex digits, thus well formed: only the mode set below needs mending, and the token must
  // survive that.
  const std::string kept = "00112233445566778899aabbccddeeff";
  std::ofstream(path) << kept << "\n";
  chmod(path.c_str(), 0644);
  std::string token;
  std::string error;
  std::string notice;
  ASSERT_TRUE(LoadOrCreateWebToken(folder.Path(), false, &token, &error, &notice)) << error;
  EXPECT_EQ(token, kept);
  EXPECT_NE(notice.find("owner only"), std::string::npos) << notice;
  EXPECT_EQ(ModeOf(path), 0600);
}

TEST(WebToken, UnwritableFolderIsAnError) {
  test::TempDir folder;
  std::string token;
  std::string error;
  // Neither level of this path exists, so the write fails even for root, whom permission bits
  // would not stop.
  EXPECT_FALSE(LoadOrCreateWebToken(folder.File("missing/folder"), false, &token, &error));
  EXPECT_NE(error.find("cannot write the web page's token file"), std::string::npos) << error;
}

}  // namespace
}  // namespace tarnwick::web
