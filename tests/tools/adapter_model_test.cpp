// The console's adapter model against cases worked out by hand. A full Data
// datagram (1028 bytes) is a 1074-byte frame: 87,520 ns on a 100 Mbit/s link
// with its preamble and gap (1094 bytes), 875,200 ns at 10 Mbit/s; it takes 5
// ring pages (1078 bytes with its descriptor) and 359,334 ns to read at
// 3 MB/s. An End datagram (4 bytes) is a 64-byte frame of one page.

#include "adapter_model.h"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tarnwick::sim {
namespace {

constexpr int32_t kFull = 1028;
constexpr int64_t kFullOn100 = 87'520;
constexpr int64_t kFullReadAt3 = 359'334;

TEST(AdapterModelTest, FrameSizes) {
  struct Size {
    int32_t payload;
    int32_t frame;
    int32_t pages;
    int64_t ns100;
    int64_t ns10;
  };
  const Size sizes[] = {
      {kFull, 1074, 5, kFullOn100, 875'200},
      {4, 64, 1, 6'720, 67'200},  // padded to the shortest frame
      {0, 64, 1, 6'720, 67'200},
      {36, 82, 1, 8'160, 81'600},
      {206, 252, 1, 21'760, 217'600},  // with its descriptor, exactly one page
      {207, 253, 2, 21'840, 218'400},
  };
  for (const Size& size : sizes) {
    SCOPED_TRACE(size.payload);
    EXPECT_EQ(FrameBytes(size.payload), size.frame);
    EXPECT_EQ(RingPagesOf(size.payload), size.pages);
    EXPECT_EQ(LinkNs(size.payload, 100), size.ns100);
    EXPECT_EQ(LinkNs(size.payload, 10), size.ns10);
  }
}

struct Sent {
  int64_t atNs;
  int32_t payload = kFull;
};

struct ModelCase {
  const char* name;
  AdapterModelSettings settings;
  std::vector<Sent> sent;
  // One letter a datagram: K kept, S lost at the switch, R lost in the ring.
  std::string arrivals;
  int64_t takenNs;  // when the console has read the last kept frame
};

void PrintTo(const ModelCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<Sent> AllAt(int count, int64_t atNs) {
  return std::vector<Sent>(static_cast<size_t>(count), Sent{atNs});
}

std::vector<Sent> EveryMs(int count) {
  std::vector<Sent> sent;
  for (int i = 0; i < count; ++i) {
    sent.push_back({i * int64_t{1'000'000}});
  }
  return sent;
}

AdapterModelSettings Model(int32_t linkMbit, int64_t drainBytesPerSecond,
                           int64_t switchBufferBytes = 0) {
  AdapterModelSettings settings;
  settings.linkMbit = linkMbit;
  settings.drainBytesPerSecond = drainBytesPerSecond;
  settings.switchBufferBytes = switchBufferBytes;
  return settings;
}

std::string Letters(AdapterModel* model, const std::vector<Sent>& sent) {
  std::string letters;
  for (const Sent& datagram : sent) {
    switch (model->Offer(datagram.atNs, datagram.payload)) {
      case Arrival::Kept:
        letters += 'K';
        break;
      case Arrival::DroppedAtSwitch:
        letters += 'S';
        break;
      case Arrival::DroppedInRing:
        letters += 'R';
        break;
    }
  }
  return letters;
}

class AdapterModelCaseTest : public testing::TestWithParam<ModelCase> {};

TEST_P(AdapterModelCaseTest, KeepsAndLosesAsWorkedOut) {
  const ModelCase& c = GetParam();
  AdapterModel model(c.settings);
  EXPECT_EQ(Letters(&model, c.sent), c.arrivals);
  EXPECT_EQ(model.TakenNs(), c.takenNs);
  uint64_t switchLost = 0;
  uint64_t ringLost = 0;
  for (const char letter : c.arrivals) {
    switchLost += letter == 'S';
    ringLost += letter == 'R';
  }
  EXPECT_EQ(model.Offered(), c.arrivals.size());
  EXPECT_EQ(model.DroppedAtSwitch(), switchLost);
  EXPECT_EQ(model.DroppedInRing(), ringLost);
}

// Three frames sent at once come in 87,520 ns apart and are read one after
// another from 87,520 ns on.
constexpr int64_t kThreeTaken = kFullOn100 + 3 * kFullReadAt3;

INSTANTIATE_TEST_SUITE_P(
    Cases, AdapterModelCaseTest,
    testing::Values(
        ModelCase{"BurstThatFits", Model(100, 3'000'000), AllAt(3, 0), "KKK", kThreeTaken},
        // The fourth is in at 350,080 ns; the first is read out at 446,854 ns.
        ModelCase{"BurstOverflowsByOneFrame", Model(100, 3'000'000), AllAt(4, 0), "KKKR",
                  kThreeTaken},
        // A fourth frame whose last byte comes in just as the first is read out fits.
        ModelCase{"ReadOutFreesPages",
                  Model(100, 3'000'000),
                  {{0}, {0}, {0}, {kFullOn100 + kFullReadAt3 - kFullOn100}},
                  "KKKK",
                  kThreeTaken + kFullReadAt3},
        ModelCase{"OneNanosecondTooEarly",
                  Model(100, 3'000'000),
                  {{0}, {0}, {0}, {kFullReadAt3 - 1}},
                  "KKKR",
                  kThreeTaken},
        // Small frames take a page each: fifteen fit, the sixteenth does not.
        ModelCase{"SmallFramesByThePage", Model(1000, 3'000'000), std::vector<Sent>(16, Sent{0, 4}),
                  "KKKKKKKKKKKKKKKR", 672 + 15 * 22'667},
        // A burst of 17 on 100 Mbit/s: each frame read out frees room for one
        // more, while four more come in.
        ModelCase{"BurstOf17On100Mbit", Model(100, 3'000'000), AllAt(17, 0), "KKKRRKRRRKRRRKRRR",
                  kFullOn100 + 6 * kFullReadAt3},
        // At 10 Mbit/s a frame takes longer on the link than to read.
        ModelCase{"BurstOf17On10Mbit", Model(10, 3'000'000), AllAt(17, 0), std::string(17, 'K'),
                  17 * 875'200 + kFullReadAt3},
        // At 0.5 MB/s a frame takes 2,156,000 ns to read, at 1 ms apart the
        // ring fills: the fifth is in before the second is read out.
        ModelCase{"SlowDrain", Model(100, 500'000), EveryMs(6), "KKKKRK",
                  kFullOn100 + 5 * 2'156'000},
        ModelCase{"SameFramesFastDrain", Model(100, 3'000'000), EveryMs(6), "KKKKKK",
                  5'000'000 + kFullOn100 + kFullReadAt3},
        // Two frames wait in a 2200-byte switch buffer, the next one finds it
        // full; once the second is on the link there is room again.
        ModelCase{"SwitchBufferFull",
                  Model(100, 100'000'000, 2200),
                  {{0}, {0}, {0}, {0}, {kFullOn100}},
                  "KKKSK",
                  4 * kFullOn100 + 10'780},
        // Without a switch the PC's own queue holds them all.
        ModelCase{"NoSwitchQueuesAll",
                  Model(100, 100'000'000),
                  {{0}, {0}, {0}, {0}, {kFullOn100}},
                  "KKKKK",
                  5 * kFullOn100 + 10'780},
        // A time before the previous one counts as the previous one.
        ModelCase{"TimeNeverRunsBack",
                  Model(10, 3'000'000),
                  {{1'000'000}, {0}},
                  "KK",
                  1'000'000 + 2 * 875'200 + kFullReadAt3}),
    [](const testing::TestParamInfo<ModelCase>& tested) { return std::string(tested.param.name); });

// The same average rate as the server's default pacing (17 blocks back to
// back, then 20 ms), once in its bursts and once evenly spaced.
TEST(AdapterModelTest, EvenSpacingLosesNothingWhereBurstsOverflow) {
  constexpr int kBursts = 10;
  constexpr int kPerBurst = 17;
  constexpr int64_t kPauseNs = 20'000'000;
  std::vector<Sent> bursts;
  std::vector<Sent> even;
  for (int i = 0; i < kBursts * kPerBurst; ++i) {
    bursts.push_back({i / kPerBurst * kPauseNs});
    even.push_back({i * kPauseNs / kPerBurst});
  }
  const std::string allKept(bursts.size(), 'K');

  AdapterModel burstsOn100(Model(100, 3'000'000));
  std::string expected;
  for (int i = 0; i < kBursts; ++i) {
    expected += "KKKRRKRRRKRRRKRRR";  // each burst finds the ring empty
  }
  EXPECT_EQ(Letters(&burstsOn100, bursts), expected);

  AdapterModel evenOn100(Model(100, 3'000'000));
  EXPECT_EQ(Letters(&evenOn100, even), allKept);
  AdapterModel burstsOn10(Model(10, 3'000'000));
  EXPECT_EQ(Letters(&burstsOn10, bursts), allKept);
  AdapterModel evenOn10(Model(10, 3'000'000));
  EXPECT_EQ(Letters(&evenOn10, even), allKept);
}

}  // namespace
}  // namespace tarnwick::sim
