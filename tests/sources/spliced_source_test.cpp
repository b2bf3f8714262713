// One source laid over a window of another, both held in memory: which part
// each byte comes from, what fills the window past the inner part's end and
// the gap before it, and that a failing part fails the whole read.
#include "sources/spliced_source.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/memory_source.h"

namespace tarnwick {
namespace {

using test::MemorySource;

// Lays one in-memory source over the window from 1000 to 1500 of another and reads the result
// through SplicedSource. The first test works out each expected byte from its position and also
// looks at which outer ranges were requested; the second makes one part fail. The parts are opened
// before the disc is built over them, and each case gets fresh ones.
constexpr int32_t kWindowStart = 1000;
constexpr int32_t kWindowSize = 500;
constexpr int32_t kWindowEnd = kWindowStart + kWindowSize;
constexpr uint8_t kFill = 0xFF;

// Steps by 3 modulo 256. With starts of 1 and 2, disc position 1000 holds 185 in the outer part
// and 2 in the inner one, and the two stay 183 apart through the window, so a byte from the wrong
// part shows.
std::vector<uint8_t> Bytes(size_t size, uint8_t first) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<uint8_t>(first + i * 3);
  }
  return bytes;
}

TEST(SplicedSource, EachByteComesFromItsPartOrItsFill) {
  struct Case {
    const char* name;
    int32_t outerSize;
    int32_t innerSize;
    int32_t offset;
    int32_t length;
    int32_t count;
  };
  // A read can run to the later of the outer part's end and the window's end. An outer part of
  // 1200 read from 990 for 600 gives 510, up to 1500; one of 700 read from 600 gives 100 outer
  // bytes, 300 zeros and 100 inner bytes.
  const Case cases[] = {
      {"before the window", 2000, 300, 10, 100, 100},
      {"across the window start", 2000, 300, kWindowStart - 50, 100, 100},
      {"across the inner part's end", 2000, 300, kWindowStart + 250, 100, 100},
      {"across the window end", 2000, 300, kWindowEnd - 50, 100, 100},
      {"across the outer part's end", 1600, 300, 1550, 100, 50},
      {"the window past the outer part's end", 1200, 300, kWindowStart - 10, 600, 510},
      {"an outer part ending before the window", 700, 300, 600, 500, 500},
      {"nothing inside the window", 2000, 300, kWindowStart + 10, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySource outer(Bytes(static_cast<size_t>(c.outerSize), 1));
    MemorySource inner(Bytes(static_cast<size_t>(c.innerSize), 2));
    outer.Open("");
    inner.Open("");
    SplicedSource disc(outer, inner, kWindowStart, kWindowSize, kFill);
    ASSERT_TRUE(disc.Open(nullptr));
    EXPECT_EQ(disc.GetSize(), c.outerSize);

    std::vector<uint8_t> read(static_cast<size_t>(c.length) + 1, 0x5A);
    ASSERT_EQ(disc.Read(read.data(), c.offset, c.length), c.count);
    for (int32_t i = 0; i < c.count; ++i) {
      const int32_t at = c.offset + i;
      int expected = 0;  // past the outer part's end
      if (at >= kWindowStart && at < kWindowEnd) {
        const int32_t inInner = at - kWindowStart;
        expected = inInner < c.innerSize ? inner.Bytes()[inInner] : kFill;
      } else if (at < c.outerSize) {
        expected = outer.Bytes()[at];
      }
      ASSERT_EQ(read[i], expected) << "at " << at;
    }
    EXPECT_EQ(read[c.length], 0x5A) << "a byte past the read was written";
    // Inside the window only the inner part is read.
    for (const auto& [offset, length] : outer.Reads()) {
      EXPECT_TRUE(offset + length <= kWindowStart || offset >= kWindowEnd)
          << "outer read at " << offset << ", " << length << " bytes";
    }
  }
}

TEST(SplicedSource, AFailingPartFailsTheWholeRead) {
  struct Case {
    const char* name;
    bool innerFails;
    int32_t offset;
  };
  // Each read of 200 bytes spans a window edge, with 100 good bytes in one part and 100 failing in
  // the other; the result must be -1 and not a count of 100.
  const Case cases[] = {
      {"the outer part before the window", false, kWindowStart - 100},
      {"the outer part after the window", false, kWindowEnd - 100},
      {"the inner part", true, kWindowStart - 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySource outer(Bytes(2000, 1));
    MemorySource inner(Bytes(kWindowSize, 2));
    outer.Open("");
    inner.Open("");
    (c.innerFails ? inner : outer).FailBytes(0, 2000);
    SplicedSource disc(outer, inner, kWindowStart, kWindowSize, kFill);
    disc.Open(nullptr);
    std::vector<uint8_t> read(200);
    EXPECT_EQ(disc.Read(read.data(), c.offset, 200), -1);
  }
}

}  // namespace
}  // namespace tarnwick
