// Saving and loading settings.ini: three lines an entry, round trips, lines that load or not.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "settings/settings_store.h"
#include "settings/store_contents.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

class SettingsFileTest : public ::testing::Test {
 protected:
  // Loads `text` as a settings file into `store`.
  bool LoadText(SettingsStore& store, const std::string& text) {
    // EXPECT_TRUE rather than ASSERT_TRUE: a fatal assertion returns without a value, which does
    // not compile in a function returning bool.
    EXPECT_TRUE(test::WriteFile(path, text));
    return store.Load(path.c_str());
  }

  test::TempDir dir;
  // Initialised from `dir`, so it must stay declared after it.
  std::string path = dir.File("settings.ini");
};

TEST_F(SettingsFileTest, SavesThreeLinesPerEntryInStoreOrder) {
  SettingsStore store;
  ASSERT_TRUE(store.AddInt("Delay", 20));
  ASSERT_TRUE(store.Add("N64 Rom Name", ""));
  ASSERT_TRUE(store.Save(path.c_str()));
  // An entry is its header, its value and a blank line. An empty value still takes a line of its
  // own, so the second header is followed by two empty lines.
  EXPECT_EQ(test::ReadTextFile(path), "[ Delay ]\n20\n\n[ N64 Rom Name ]\n\n\n");

  SettingsStore empty;
  // Saving over the earlier file must drop its old text, even when there is nothing to write.
  ASSERT_TRUE(empty.Save(path.c_str()));
  EXPECT_EQ(test::ReadTextFile(path), "");
}

TEST_F(SettingsFileTest, RoundTripKeepsNamesOrderAndPlainValues) {
  SettingsStore saved;
  ASSERT_TRUE(saved.Add("PC Port", "5173"));
  ASSERT_TRUE(saved.Add("Image Name", "/discs/a b.iso"));
  ASSERT_TRUE(saved.Add("", "no name"));
  // The inner brackets stay part of the name, because a header runs to the bracket that ends the
  // line. The tab survives because only the ends of a value are stripped.
  ASSERT_TRUE(saved.Add("x=[1]", "a\tb"));
  ASSERT_TRUE(saved.Save(path.c_str()));

  SettingsStore loaded;
  ASSERT_TRUE(loaded.Load(path.c_str()));
  EXPECT_EQ(Contents(loaded), Contents(saved));
}

TEST_F(SettingsFileTest, RoundTripLosesBlanksBracketedValuesAndEmptyValues) {
  SettingsStore saved;
  ASSERT_TRUE(saved.Add("Padded", " \tpadded\t "));
  // Saved as a bare line, this value reads back as a header. "Bracketed" is thus left without a
  // value, and "Other" becomes a new name whose value line is the blank separator.
  ASSERT_TRUE(saved.Add("Bracketed", "[Other]"));
  ASSERT_TRUE(saved.Add("Empty", ""));
  ASSERT_TRUE(saved.Add("Blank", "  "));
  ASSERT_TRUE(saved.Save(path.c_str()));

  SettingsStore loaded;
  // These two are present before the load to show that an empty or blank value line keeps the old
  // value. They also keep their places ahead of the names the file adds.
  ASSERT_TRUE(loaded.Add("Empty", "before"));
  ASSERT_TRUE(loaded.Add("Blank", "before too"));
  ASSERT_TRUE(loaded.Load(path.c_str()));
  EXPECT_EQ(Contents(loaded), (Entries{{"Empty", "before"},
                                       {"Blank", "before too"},
                                       {"Padded", "padded"},
                                       {"Bracketed", ""},
                                       {"Other", ""}}));
}

struct LoadCase {
  // Forms part of the test name, so it must be unique, not empty, and made of letters and digits.
  const char* label;
  std::string text;
  Entries expected;  // the whole store after loading over {Delay 20, Echo 1}
};

// Test names and failure messages show the case's label.
void PrintTo(const LoadCase& loadCase, std::ostream* out) {
  *out << loadCase.label;
}

class SettingsLoadTest : public SettingsFileTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(SettingsLoadTest, ReadsTheStoreFromTheFile) {
  SettingsStore store;
  ASSERT_TRUE(store.Add("Delay", "20"));
  ASSERT_TRUE(store.Add("Echo", "1"));
  // Every row must load successfully: text that yields no entry, such as a value without a header,
  // is skipped and is not a failure.
  EXPECT_TRUE(LoadText(store, GetParam().text));
  EXPECT_EQ(Contents(store), GetParam().expected);
}

// The longest line that is read in one piece; one more character would go to the next line.
const std::string kLongValue(kSettingsLineLength, 'v');

// A value or header takes effect only if a line feed ends its line, so "[ Delay ]\n5" leaves 20.
// Carriage returns are dropped wherever they stand: "1\r2" loads as 12. A header with no value
// adds an empty entry for a new name but leaves a known one alone. In LongHeaderIsCut the first
// piece has no closing bracket and the rest, "nn ]", no opening one; neither is a header, so the 5
// belongs to no name and is dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsLoadTest,
    ::testing::Values(
        LoadCase{"EmptyFile", "", {{"Delay", "20"}, {"Echo", "1"}}},
        LoadCase{"NoHeader", "5\n\nstray\n", {{"Delay", "20"}, {"Echo", "1"}}},
        LoadCase{"HeaderWithoutBlanks", "[Delay]\n5\n", {{"Delay", "5"}, {"Echo", "1"}}},
        LoadCase{"HeaderWithOneBlank", "[ Delay ]\n5\n", {{"Delay", "5"}, {"Echo", "1"}}},
        LoadCase{"HeaderWithBlanksAndTabs",
                 " \t[ \t Delay\t  ]\t\n 5 \n",
                 {{"Delay", "5"}, {"Echo", "1"}}},
        LoadCase{"OtherCaseIsANewName",
                 "[ delay ]\n5\n",
                 {{"Delay", "20"}, {"Echo", "1"}, {"delay", "5"}}},
        LoadCase{"NewNamesAppendInOrder",
                 "[ B ]\nb\n[ Echo ]\n0\n[ A ]\na\n",
                 {{"Delay", "20"}, {"Echo", "0"}, {"B", "b"}, {"A", "a"}}},
        LoadCase{"EmptyValueKeepsTheOldOne", "[ Delay ]\n\n\n", {{"Delay", "20"}, {"Echo", "1"}}},
        LoadCase{"BlankValueKeepsTheOldOne", "[ Delay ]\n \t \n", {{"Delay", "20"}, {"Echo", "1"}}},
        LoadCase{"LastLineWithoutLineFeed", "[ Delay ]\n5", {{"Delay", "20"}, {"Echo", "1"}}},
        LoadCase{"LastHeaderWithoutLineFeed", "[ New ]", {{"Delay", "20"}, {"Echo", "1"}}},
        LoadCase{"CarriageReturnLineEnds",
                 "[ Delay ]\r\n5\r\n\r\n[ Echo ]\r\n0\r\n\r\n",
                 {{"Delay", "5"}, {"Echo", "0"}}},
        LoadCase{
            "CarriageReturnInsideALine", "[ De\rlay ]\n1\r2\n", {{"Delay", "12"}, {"Echo", "1"}}},
        LoadCase{"ValueBeforeAnyHeader", "7\n[ Delay ]\n5\n", {{"Delay", "5"}, {"Echo", "1"}}},
        LoadCase{"SecondValueLineIgnored", "[ Delay ]\n5\n6\n", {{"Delay", "5"}, {"Echo", "1"}}},
        LoadCase{"LoneOpeningBracketIsAValue", "[ Delay ]\n[\n", {{"Delay", "["}, {"Echo", "1"}}},
        LoadCase{"LoneClosingBracketIsAValue", "[ Delay ]\n]\n", {{"Delay", "]"}, {"Echo", "1"}}},
        LoadCase{"OpenBracketOtherEndIsAValue",
                 "[ Delay ]\n[5] x\n",
                 {{"Delay", "[5] x"}, {"Echo", "1"}}},
        LoadCase{"EmptyBrackets", "[]\nv\n", {{"Delay", "20"}, {"Echo", "1"}, {"", "v"}}},
        LoadCase{"BlanksBetweenBrackets",
                 "[ \t ]\nv\n[]\nw\n",
                 {{"Delay", "20"}, {"Echo", "1"}, {"", "w"}}},
        LoadCase{"TwoHeadersLaterValueWins",
                 "[ Delay ]\n5\n[ Echo ]\n0\n[ Delay ]\n6\n",
                 {{"Delay", "6"}, {"Echo", "0"}}},
        LoadCase{"HeaderAfterHeaderKeepsValues",
                 "[ Delay ]\n[ New ]\n[ Echo ]\n0\n",
                 {{"Delay", "20"}, {"Echo", "0"}, {"New", ""}}},
        // A line of exactly the reader's length stays whole.
        LoadCase{"LineOfFullLengthStaysWhole",
                 "[ Delay ]\n" + kLongValue + "\n",
                 {{"Delay", kLongValue}, {"Echo", "1"}}},
        // A longer line is read on as further lines: here its rest is a header.
        LoadCase{"LongerLineContinuesAsNextLine",
                 "[ Delay ]\n" + kLongValue + "[ Echo ]\n0\n",
                 {{"Delay", kLongValue}, {"Echo", "0"}}},
        LoadCase{"LongHeaderIsCut",
                 "[ " + std::string(kSettingsLineLength, 'n') + " ]\n5\n",
                 {{"Delay", "20"}, {"Echo", "1"}}}),
    [](const ::testing::TestParamInfo<LoadCase>& param) { return std::string(param.param.label); });

TEST_F(SettingsFileTest, FailuresLeaveTheStoreAsItWas) {
  SettingsStore store;
  ASSERT_TRUE(store.Add("Delay", "20"));
  EXPECT_FALSE(store.Load(nullptr));
  EXPECT_FALSE(store.Load(dir.File("missing.ini").c_str()));
  EXPECT_FALSE(store.Save(nullptr));
  // Saving does not create missing directories.
  EXPECT_FALSE(store.Save(dir.File("no/such/dir/settings.ini").c_str()));
  EXPECT_EQ(Contents(store), (Entries{{"Delay", "20"}}));
}

// A file holding `text`, opened for reading.
struct OpenText {
  explicit OpenText(const std::string& filePath, const std::string& text) {
    EXPECT_TRUE(test::WriteFile(filePath, text));
    // Binary mode, so that on Windows the carriage return before a line feed still reaches the
    // reader. If opening fails, `file` is null and the destructor skips it.
    file = std::fopen(filePath.c_str(), "rb");
    EXPECT_NE(file, nullptr);
  }
  ~OpenText() {
    if (file != nullptr) {
      std::fclose(file);
    }
  }
  // A copy would close the same file a second time.
  OpenText(const OpenText&) = delete;
  OpenText& operator=(const OpenText&) = delete;
  std::FILE* file = nullptr;
};

TEST_F(SettingsFileTest, NextLineCutsLongLinesAndStaysInsideTheBuffer) {
  OpenText input(path, "abcdefghij\r\nxy\nlast");
  // Eight bytes for the line and a guard byte behind them.
  char buffer[9];
  std::memset(buffer, '#', sizeof(buffer));
  // Size 8 holds seven characters and the terminator, so "abcdefghij" comes as "abcdefg" and
  // "hij", both reported true. "last" has no line feed: its text is delivered but the result is
  // false, as it is for the empty read after it.
  const struct {
    bool result;
    const char* line;
  } expected[] = {{true, "abcdefg"}, {true, "hij"}, {true, "xy"}, {false, "last"}, {false, ""}};
  for (const auto& step : expected) {
    EXPECT_EQ(NextLine(buffer, 8, input.file), step.result);
    EXPECT_STREQ(buffer, step.line);
    EXPECT_EQ(buffer[8], '#');
  }
}

TEST_F(SettingsFileTest, NextLineRefusesUnusableArguments) {
  OpenText input(path, "abc\n");
  char buffer[4] = "xyz";
  EXPECT_FALSE(NextLine(nullptr, 4, input.file));
  EXPECT_FALSE(NextLine(buffer, 4, nullptr));
  EXPECT_FALSE(NextLine(buffer, -1, input.file));
  EXPECT_FALSE(NextLine(buffer, 0, input.file));
  EXPECT_STREQ(buffer, "xyz");
  // One byte has room for the terminator alone: the buffer is emptied, yet the call fails. With
  // size 0 or less not even that is written.
  EXPECT_FALSE(NextLine(buffer, 1, input.file));
  EXPECT_STREQ(buffer, "");
  // Nothing was read by the refused calls.
  EXPECT_TRUE(NextLine(buffer, 4, input.file));
  EXPECT_STREQ(buffer, "abc");
}

TEST(StripBlanksTest, RemovesOnlyBlanksAndTabsAtBothEnds) {
  // Line feed, carriage return, form feed and vertical tab are not blanks here, and they also
  // shield blanks further in: "\f x \v" stays whole.
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"", ""},           {"plain", "plain"},     {" \t a b \t ", "a b"}, {"\t\t  ", ""},
      {"\ra\r", "\ra\r"}, {"\f x \v", "\f x \v"}, {" \n", "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Stripping works in place and needs writable text, hence the copy. The string object keeps
    // its old size, so the comparison goes through c_str().
    std::string text = c.text;
    EXPECT_TRUE(StripBlanks(text.data()));
    EXPECT_STREQ(text.c_str(), c.expected);
  }
  EXPECT_FALSE(StripBlanks(nullptr));
}

}  // namespace
}  // namespace tarnwick
