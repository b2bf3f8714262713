// The settings store: texts cut and terminated, integers read as strtol base 0 in 32 bits.
#include "settings/settings_store.h"
#include "settings/store_contents.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tarnwick {
namespace {

// Checks a settings store through its public calls: text and integer reads, adds, updates,
// removals, clearing, and one reader racing a writer. The tests build stores of their own, so none
// depends on what another left. Value reads back one entry, and its "<absent>" text keeps a
// missing name apart from an empty value. Contents flattens a whole store into pairs, so one
// comparison covers names, values and order, and shows whether a refused call left something
// behind.
std::string Value(SettingsStore& store, const char* name) {
  const SettingEntry* entry = store.Find(name);
  return entry == nullptr ? std::string("<absent>") : std::string(entry->Value());
}

TEST(SettingsStoreTest, GetStringCutsZeroFillsAndTerminates) {
  SettingsStore store;
  ASSERT_TRUE(store.Add("Name", "abcdef"));
  struct Case {
    int32_t size;
    const char* expected;
  };
  // The size counts the terminator: 6 bytes hold five of the six characters, 7 is the smallest
  // size that keeps the whole text, and 1 leaves room for the terminator alone.
  const Case cases[] = {{1, ""}, {2, "a"}, {6, "abcde"}, {7, "abcdef"}, {12, "abcdef"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // One guard byte behind the buffer must survive.
    std::vector<char> buffer(static_cast<size_t>(c.size) + 1, 'X');
    ASSERT_TRUE(store.GetString("Name", buffer.data(), c.size));
    EXPECT_STREQ(buffer.data(), c.expected);
    // The check starts at the terminator and runs to the end of the buffer: with size 12, bytes 6
    // to 11 must be zero. The 'X' fill makes a byte that was not written show.
    for (size_t i = std::strlen(c.expected); i < static_cast<size_t>(c.size); ++i) {
      EXPECT_EQ(buffer[i], '\0') << "byte " << i;
    }
    EXPECT_EQ(buffer[static_cast<size_t>(c.size)], 'X');
  }
}

TEST(SettingsStoreTest, GetStringFailureLeavesBufferUntouched) {
  SettingsStore store;
  ASSERT_TRUE(store.Add("Name", "value"));
  char buffer[8] = "keep";
  EXPECT_FALSE(store.GetString("Absent", buffer, sizeof(buffer)));
  EXPECT_FALSE(store.GetString(nullptr, buffer, sizeof(buffer)));
  EXPECT_FALSE(store.GetString("Name", buffer, 0));
  EXPECT_FALSE(store.GetString("Name", buffer, -1));
  EXPECT_FALSE(store.GetString("Name", nullptr, 8));
  EXPECT_STREQ(buffer, "keep");
}

TEST(SettingsStoreTest, EmptyValueIsPresent) {
  SettingsStore store;
  ASSERT_TRUE(store.Add("Empty", ""));
  EXPECT_TRUE(store.Contains("Empty"));
  char buffer[4] = "xyz";
  ASSERT_TRUE(store.GetString("Empty", buffer, sizeof(buffer)));
  // Compared by length, because a string built from the pointer alone would end at the first zero
  // and miss a leftover 'y' or 'z'.
  EXPECT_EQ(std::string(buffer, sizeof(buffer)), std::string(4, '\0'));
}

TEST(SettingsStoreTest, GetIntConvertsLikeStrtolBaseZeroIn32Bits) {
  struct Case {
    std::string text;
    int32_t expected;
  };
  // The prefix picks the base: 0x14 is 16 + 4 = 20, and 024 is 2 * 8 + 4 = 20. Reading stops at
  // the first character that is no digit of that base, and values outside 32 bits end at the
  // nearest limit instead of wrapping.
  const Case cases[] = {
      {"0x14", 20},
      {"0X1f", 31},
      {"024", 20},
      {"20abc", 20},
      {"abc", 0},
      {"", 0},
      {" \t-7", -7},
      {"+5", 5},
      {"089", 0},  // octal stops at the 8
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN},
      {"0x1ffffffff", INT32_MAX},
      {"99999999999999999999999", INT32_MAX},
      {"-99999999999999999999999", INT32_MIN},
      // Only the first 99 characters take part: 98 zeros and a 1 read as octal 1.
      {std::string(98, '0') + "12", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SettingsStore store;
    ASSERT_TRUE(store.Add("N", c.text.c_str()));
    int32_t value = 12345;
    // True means that the name exists, not that its text is a number: "abc" gives true and 0. The
    // start value 12345 is no case's result, so an integer left unwritten shows.
    EXPECT_TRUE(store.GetInt("N", &value));
    EXPECT_EQ(value, c.expected);
  }
}

TEST(SettingsStoreTest, GetIntOnAbsentNameLeavesIntegerUntouched) {
  SettingsStore store;
  ASSERT_TRUE(store.AddInt("Delay", 20));
  int32_t value = 77;
  EXPECT_FALSE(store.GetInt("delay", &value));
  EXPECT_FALSE(store.GetInt(nullptr, &value));
  EXPECT_EQ(value, 77);
  EXPECT_FALSE(store.GetInt("Delay", nullptr));
}

TEST(SettingsStoreTest, IntegersAreStoredAsDecimalText) {
  SettingsStore store;
  ASSERT_TRUE(store.AddInt("Min", INT32_MIN));
  ASSERT_TRUE(store.SetInt("Neg", -5));
  ASSERT_TRUE(store.SetInt("Neg", 16));
  EXPECT_EQ(Contents(store), (Entries{{"Min", "-2147483648"}, {"Neg", "16"}}));
  EXPECT_FALSE(store.AddInt("Min", 3));
  EXPECT_EQ(Value(store, "Min"), "-2147483648");
}

TEST(SettingsStoreTest, KeepsInsertionOrderThroughAddSetAndUpdate) {
  SettingsStore store;
  ASSERT_TRUE(store.Add("A", "1"));
  ASSERT_TRUE(store.Add("B", "2"));
  ASSERT_TRUE(store.Add("C", "3"));
  // Add refuses a name that exists, Update refuses one that does not, and Set takes both. A
  // changed entry keeps its place, so B stays second while D goes to the end.
  EXPECT_FALSE(store.Add("B", "changed"));
  EXPECT_TRUE(store.Set("B", "22"));
  EXPECT_TRUE(store.Set("D", "4"));
  EXPECT_TRUE(store.Update("A", "11"));
  EXPECT_FALSE(store.Update("E", "5"));
  EXPECT_EQ(Contents(store), (Entries{{"A", "11"}, {"B", "22"}, {"C", "3"}, {"D", "4"}}));
  EXPECT_EQ(store.IndexOf("C"), 2);
  EXPECT_EQ(store.IndexOf("E"), -1);
  EXPECT_EQ(store.At(4), nullptr);
  EXPECT_EQ(store.At(-1), nullptr);
}

TEST(SettingsStoreTest, NamesAreCaseSensitiveAndNotTrimmed) {
  SettingsStore store;
  ASSERT_TRUE(store.Add("Delay", "20"));
  EXPECT_TRUE(store.Add("delay", "5"));
  EXPECT_TRUE(store.Add("Delay ", "6"));
  EXPECT_EQ(Contents(store), (Entries{{"Delay", "20"}, {"delay", "5"}, {"Delay ", "6"}}));
}

TEST(SettingsStoreTest, UpdateWithTheEntrysOwnValue) {
  SettingsStore store;
  ASSERT_TRUE(store.Add("A", "self"));
  // The new text is the entry's own, so a store that released the old text before copying the new
  // one would read freed memory.
  EXPECT_TRUE(store.Update("A", store.Find("A")->Value()));
  EXPECT_EQ(Value(store, "A"), "self");
}

TEST(SettingsStoreTest, RemoveInTheMiddleKeepsTheOthersInOrder) {
  SettingsStore store;
  for (const char* name : {"A", "B", "C", "D"}) {
    ASSERT_TRUE(store.Add(name, name));
  }
  EXPECT_TRUE(store.Remove("B"));
  EXPECT_FALSE(store.Remove("B"));
  EXPECT_EQ(Contents(store), (Entries{{"A", "A"}, {"C", "C"}, {"D", "D"}}));
  // An index is a position, not a lasting number: removing B moves C from 2 to 1 and D from 3 to
  // 2.
  EXPECT_EQ(store.IndexOf("C"), 1);
  EXPECT_EQ(store.IndexOf("D"), 2);
  EXPECT_FALSE(store.Contains("B"));
}

TEST(SettingsStoreTest, ClearEmptiesTheStoreAndItStaysUsable) {
  SettingsStore store;
  store.Clear();
  EXPECT_EQ(store.Count(), 0);
  ASSERT_TRUE(store.Add("A", "1"));
  ASSERT_TRUE(store.Add("B", "2"));
  store.Clear();
  EXPECT_EQ(store.Count(), 0);
  // Add refuses a name that exists, so this succeeds only if Clear dropped the old "A".
  EXPECT_TRUE(store.Add("A", "3"));
  EXPECT_EQ(Contents(store), (Entries{{"A", "3"}}));
}

TEST(SettingsStoreTest, NullArgumentsFailAndChangeNothing) {
  SettingsStore store;
  ASSERT_TRUE(store.Add("A", "1"));
  EXPECT_EQ(store.IndexOf(nullptr), -1);
  EXPECT_EQ(store.Find(nullptr), nullptr);
  EXPECT_FALSE(store.Contains(nullptr));
  EXPECT_FALSE(store.Add(nullptr, "x"));
  EXPECT_FALSE(store.Add("B", nullptr));
  EXPECT_FALSE(store.AddInt(nullptr, 1));
  EXPECT_FALSE(store.Update(nullptr, "x"));
  EXPECT_FALSE(store.Update("A", nullptr));
  EXPECT_FALSE(store.Set(nullptr, "x"));
  EXPECT_FALSE(store.Set("A", nullptr));
  EXPECT_FALSE(store.Set("B", nullptr));
  EXPECT_FALSE(store.SetInt(nullptr, 1));
  EXPECT_FALSE(store.Remove(nullptr));
  EXPECT_EQ(Contents(store), (Entries{{"A", "1"}}));
}

TEST(SettingsStoreTest, ReaderNeverSeesATornValue) {
  SettingsStore store;
  ASSERT_TRUE(store.AddInt("Delay", 7));
  // Values of different lengths, so a half-replaced or freed text shows.
  constexpr int32_t kShort = 7;
  constexpr int32_t kLong = 123456789;
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    // The second condition makes the reader go round at least once, even when the writer finishes
    // before this thread starts.
    while (!done.load() || reads.load() == 0) {
      int32_t value = -1;
      // A missing entry counts as bad too, so replacing a value must not pass through a moment
      // without the name.
      if (!store.GetInt("Delay", &value) || (value != kShort && value != kLong)) {
        bad.fetch_add(1);
      }
      reads.fetch_add(1);
    }
  });
  for (int i = 0; i < 20000; ++i) {
    if (i % 2 == 0) {
      store.Set("Delay", "123456789");
    } else {
      store.SetInt("Delay", kShort);
    }
  }
  done.store(true);
  // The reader uses this function's locals by reference, so it has to end before they go; the
  // counts are also final only after this.
  reader.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_GT(reads.load(), 0);
}

}  // namespace
}  // namespace tarnwick
