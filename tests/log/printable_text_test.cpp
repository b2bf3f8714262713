// Names from files and datagrams as the log prints them.
#include "log/printable_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick::test {
namespace {

TEST(PrintableText, ControlsAndMalformedBytesReadAsEscapesAndTextStays) {
  using namespace std::string_literals;
  // The texts are std::string so that the NUL row keeps its "b" after the zero byte. Literals are
  // split where a hex digit follows an escape: C++ would otherwise read "\x9b2" as one escape.
  const struct {
    const char* name;
    std::string text;
    std::string printed;
  } cases[] = {
      {"terminal title", "\x1b]0;title\x07", "\\x1b]0;title\\x07"},
      {"fake lines", "\nServer stopped\n", "\\x0aServer stopped\\x0a"},
      {"carriage return", "rom.z64\rServer started", "rom.z64\\x0dServer started"},
      {"tab", "a\tb", "a\\x09b"},
      {"delete", "a\x7f", "a\\x7f"},
      {"NUL", "a\0b"s, "a\\x00b"},
      {"C1 control byte",
       "\x9b"
       "2J",
       "\\x9b2J"},
      {"C1 control in UTF-8",
       "\xc2\x9b"
       "2J",
       "\\u009b2J"},
      {"next line in UTF-8",
       "a\xc2\x85"
       "b",
       "a\\u0085b"},
      {"paragraph separator",
       "a\xe2\x80\xa9"
       "b",
       "a\\u2029b"},
      {"right-to-left override",
       "\xe2\x80\xae"
       "46z.exe",
       "\\u202e46z.exe"},
      {"overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
      {"cut short", "ab\xe3\x82", "ab\\xe3\\x82"},
      {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"stray continuation", "\x80x", "\\x80x"},
      {"accented", "Caf\xc3\xa9 \xc3\x85ngstr\xc3\xb6m.z64",
       "Caf\xc3\xa9 \xc3\x85ngstr\xc3\xb6m.z64"},
      {"Japanese", "\xe3\x82\xbc\xe3\x83\xab\xe3\x83\x80\xe3\x81\xae\xe4\xbc\x9d\xe8\xaa\xac",
       "\xe3\x82\xbc\xe3\x83\xab\xe3\x83\x80\xe3\x81\xae\xe4\xbc\x9d\xe8\xaa\xac"},
      {"four-byte", "\xf0\x9f\x8e\xae", "\xf0\x9f\x8e\xae"},
      {"backslash and quotes", "C:\\roms\\\"x\".z64", "C:\\roms\\\"x\".z64"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PrintableText(c.text), c.printed) << c.name;
  }
}

// A message's own tabs and line ends are meant; everything else is as above.
TEST(PrintableText, AMessageKeepsItsLineEnds) {
  // The escape byte and the lone 9b are still escaped here.
  EXPECT_EQ(PrintableMessage("Rom \"\x1b[2J\" opened\r\n\tnext\n\x9b"),
            "Rom \"\\x1b[2J\" opened\r\n\tnext\n\\x9b");
}

}  // namespace
}  // namespace tarnwick::test
