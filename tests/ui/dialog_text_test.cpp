// The dialog layer's pure conversions: addresses, integer text, dialog units
// and file filters.
#include <gtest/gtest.h>

#include <string>

#include "settings/address_text.h"
#include "ui/data_exchange.h"
#include "ui/dialog_units.h"
#include "ui/file_filter.h"

namespace tarnwick {
namespace {

struct AddressCase {
  const char* text;
  bool parses;
  uint32_t address;  // 0 when it does not parse
};

// Expected values are written as bytes, worked out by hand.
constexpr uint32_t Bytes(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return a << 24 | b << 16 | c << 8 | d;
}

// Only the four decimal numbers that people write are an address; every
// other text is refused, never read as some other address.
TEST(AddressText, ReadsFourDecimalNumbersAndNothingElse) {
  const AddressCase cases[] = {
      {"10.0.0.1", true, Bytes(10, 0, 0, 1)},
      {"192.168.1.32", true, Bytes(192, 168, 1, 32)},
      {"0.0.0.0", true, 0},
      {"255.255.255.255", true, Bytes(255, 255, 255, 255)},
      {"192.168.001.032", true, Bytes(192, 168, 1, 32)},  // leading zeros, still decimal
      {"127.0.0.010", true, Bytes(127, 0, 0, 10)},        // not octal 8
      {"010.0.0.1", true, Bytes(10, 0, 0, 1)},
      {"127.0.0.257", false, 0},
      {"999.1.1.1", false, 0},
      {"1.2.256.4", false, 0},
      {"1.2.3.0255", false, 0},  // four digits
      {"192.168.1", false, 0},
      {"1.2", false, 0},
      {"1", false, 0},
      {"1.2.3.4.5", false, 0},
      {"1..2.3", false, 0},
      {"1.2.3.", false, 0},
      {".1.2.3", false, 0},
      {"1.2.3.4 junk", false, 0},
      {"1.2.3.4.", false, 0},
      {" 1.2.3.4", false, 0},
      {"1.2.3.4 ", false, 0},
      {"1. 2.3.4", false, 0},
      {"1.2.3.4\n", false, 0},
      {"0x0A.0.0.1", false, 0},
      {"0xC0A80120", false, 0},
      {"3232235808", false, 0},  // one 32-bit number
      {"1.-1.0.5", false, 0},
      {"+1.2.3.4", false, 0},
      {"99999999999.0.0.1", false, 0},
      {"", false, 0},
      {"localhost", false, 0},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.text);
    uint32_t address = 12345;
    EXPECT_EQ(ParseAddress(c.text, &address), c.parses);
    EXPECT_EQ(address, c.address);
  }
  uint32_t address = 12345;
  EXPECT_FALSE(ParseAddress(nullptr, &address));
  EXPECT_EQ(address, 0u);
  EXPECT_FALSE(ParseAddress("1.2.3.4", nullptr));
}

TEST(AddressText, FormatsHighestByteFirst) {
  char text[kAddressTextSize];
  ASSERT_TRUE(FormatAddress(Bytes(255, 255, 0, 5), text, sizeof text));
  EXPECT_STREQ(text, "255.255.0.5");
  ASSERT_TRUE(FormatAddress(Bytes(255, 255, 255, 255), text, sizeof text));
  EXPECT_STREQ(text, "255.255.255.255");
  ASSERT_TRUE(FormatAddress(0, text, sizeof text));
  EXPECT_STREQ(text, "0.0.0.0");
  EXPECT_FALSE(FormatAddress(1, nullptr, 32));
  EXPECT_FALSE(FormatAddress(1, text, kAddressTextSize - 1));
}

TEST(DialogInt, ReadsDecimalIntegersOnly) {
  const struct {
    const char* text;
    bool reads;
    int32_t value;
  } cases[] = {
      {"0", true, 0},
      {"1001", true, 1001},
      {"  42 ", true, 42},
      {"-7", true, -7},
      {"+7", true, 7},
      {"2147483647", true, INT32_MAX},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},
      {"99999999999999999999", false, 0},
      {"", false, 0},
      {"   ", false, 0},
      {"-", false, 0},
      {"12a", false, 0},
      {"0x10", false, 0},
      {"1 2", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    int32_t value = -99;
    EXPECT_EQ(ParseDialogInt(c.text, &value), c.reads);
    EXPECT_EQ(value, c.reads ? c.value : -99);
  }
}

TEST(DialogUnits, ScaleByTheDialogFontsAverageCharacter) {
  // 52 letters 338 pixels wide: 13 per pair, 6.5 rounded up to 7.
  const DialogBaseUnits units = BaseUnitsFromFont(338, 13);
  EXPECT_EQ(units.width, 7);
  EXPECT_EQ(units.height, 13);
  EXPECT_EQ(BaseUnitsFromFont(312, 13).width, 6);  // exactly 6
  // x * 7 / 4 and y * 13 / 8, rounded to the nearest pixel.
  const PixelRect rect = DialogRectToPixels(277, 84, 50, 14, units);
  EXPECT_EQ(rect.x, 485);      // 484.75
  EXPECT_EQ(rect.y, 137);      // 136.5
  EXPECT_EQ(rect.width, 88);   // 87.5
  EXPECT_EQ(rect.height, 23);  // 22.75
  EXPECT_EQ(HorizontalPixels(340, units), 595);
  EXPECT_EQ(VerticalPixels(223, units), 362);  // 362.375
}

// The rom extensions keep their order; archives come only where they unpack.
TEST(FileFilter, RomFilterOffersArchivesOnlyWhereTheyUnpack) {
  EXPECT_EQ(RomFileFilter(false), "Rom Files|*.rom;*.v64;*.n64;*.d64;*.z64|All Files|*.*||");
  EXPECT_EQ(RomFileFilter(true),
            "Rom Files|*.rom;*.v64;*.n64;*.d64;*.z64;*.zip;*.7z;*.gz|All Files|*.*||");
}

TEST(FileFilter, SplitsNamesAndPatterns) {
  const std::vector<FileFilterEntry> entries =
      ParseFileFilter("Rom Files|*.rom;*.v64;*.n64;*.d64|All Files|*.*||");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "Rom Files");
  EXPECT_EQ(entries[0].patterns, (std::vector<std::string>{"*.rom", "*.v64", "*.n64", "*.d64"}));
  EXPECT_EQ(entries[1].name, "All Files");
  EXPECT_EQ(entries[1].patterns, (std::vector<std::string>{"*.*"}));
  // Nothing after the end of the list counts; a name without patterns is dropped.
  EXPECT_EQ(ParseFileFilter("A|*.a||B|*.b|").size(), 1u);
  EXPECT_TRUE(ParseFileFilter("A||").empty());
  EXPECT_TRUE(ParseFileFilter(nullptr).empty());
}

}  // namespace
}  // namespace tarnwick
