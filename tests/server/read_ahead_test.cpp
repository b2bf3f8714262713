// The read cache's read-ahead: what a series of read requests has the source read.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "server/read_cache.h"
#include "server/server_statistics.h"
#include "support/memory_source.h"
#include "support/temp_dir.h"

namespace tarnwick::test {
namespace {

using Reads = std::vector<std::pair<int32_t, int32_t>>;

constexpr int32_t K = 1024;
constexpr int32_t M = 1 << 20;
constexpr int32_t kDiscSize = 16 * M;
constexpr int32_t kFirstFill = -1;  // a step's length: the worker's first fill

// One read request (or the first fill) and what the source is asked for in
// it: its own blocks, then the read-ahead after its End.
struct Step {
  int32_t offset;
  int32_t length;
  Reads reads;
};

// Answers a request as the handler does: its blocks in order, then the
// read-ahead to its end. Checks every block's bytes.
void Serve(ReadCache& cache, const std::vector<uint8_t>& disc, const Step& step) {
  if (step.length == kFirstFill) {
    ASSERT_TRUE(cache.FillCache(step.offset));
    return;
  }
  cache.BeginRequest(step.offset, step.length);
  for (int32_t position = 0; position <= step.length; position += K) {
    const int32_t payload = std::min(step.length - position, K);
    const uint8_t* bytes = nullptr;
    ASSERT_EQ(cache.ReadRequestBlock(int64_t{step.offset} + position, payload, &bytes),
              BlockRead::Ready);
    const auto begin = disc.begin() + step.offset + position;
    ASSERT_EQ(std::vector<uint8_t>(bytes, bytes + payload),
              std::vector<uint8_t>(begin, begin + payload))
        << "block " << position / K;
  }
  while (cache.ReadAheadPiece()) {
  }
}

TEST(ReadAhead, GrowsWhileTheConsoleReadsOnAndStartsSmallAfterAJump) {
  struct Case {
    const char* what;
    int32_t cacheMiB;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"a jump reads the request, then as much again",
       4,
       {{5 * M, 2 * K, {{5 * M, 2 * K}, {5 * M + 2 * K, 2 * K}}}}},
      {"reading on doubles the read-ahead, read once half of it is left",
       4,
       {{5 * M, 2 * K, {{5 * M, 2 * K}, {5 * M + 2 * K, 2 * K}}},
        {5 * M + 2 * K, 2 * K, {{5 * M + 4 * K, 4 * K}}},
        {5 * M + 4 * K, 2 * K, {{5 * M + 8 * K, 6 * K}}},
        {5 * M + 6 * K, 2 * K, {{5 * M + 14 * K, 10 * K}}},
        // A jump: the request's own length again.
        {9 * M, 2 * K, {{9 * M, 2 * K}, {9 * M + 2 * K, 2 * K}}},
        {9 * M + 2 * K, 2 * K, {{9 * M + 4 * K, 4 * K}}}}},
      {"growth stops at the buffer, which then moves on",
       1,
       {{2 * M, 256 * K, {{2 * M, 256 * K}, {2 * M + 256 * K, 256 * K}}},
        {2 * M + 256 * K, 256 * K, {{2 * M + 512 * K, 512 * K}}},
        // 1 MiB now; the 256 KiB past the request stay, the rest is read.
        {2 * M + 512 * K, 256 * K, {{3 * M, 768 * K}}},
        {2 * M + 768 * K, 256 * K, {}},
        {3 * M, 256 * K, {}},
        {3 * M + 256 * K, 256 * K, {{3 * M + 768 * K, 768 * K}}}}},
      {"a request longer than a piece is read in pieces, its read-ahead too",
       4,
       {{0, 3 * M, {{0, M}, {M, M}, {2 * M, M}, {3 * M, M}, {4 * M, M}, {5 * M, M}}}}},
      {"the first fill serves the console's first reads",
       4,
       {{0, kFirstFill, {{0, M}}}, {0, 2 * K, {}}, {2 * K, 8 * K, {}}}},
      {"no read-ahead past the disc's end",
       4,
       {{kDiscSize - 2 * K, 2 * K, {{kDiscSize - 2 * K, 2 * K}}}}},
      {"without a cache, one burst's blocks per read and no read-ahead",
       0,
       {{1000, 70016, {{1000, 63 * K}, {1000 + 63 * K, 70016 - 63 * K}}},
        {1000 + 70016, 2 * K, {{1000 + 70016, 2 * K}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemorySource source(PatternBytes(kDiscSize));
    source.Open("");
    ServerCounters counters;
    const std::atomic<bool> neverStopped{false};
    ReadCache cache(counters, neverStopped);
    std::vector<uint8_t> staging(63 * K);
    cache.StageIn(staging.data(), static_cast<int32_t>(staging.size()));
    ASSERT_TRUE(cache.Allocate(c.cacheMiB * M));
    cache.SetSource(&source);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("request " + std::to_string(i));
      source.ForgetReads();
      Serve(cache, source.Bytes(), c.steps[i]);
      EXPECT_EQ(source.Reads(), c.steps[i].reads);
    }
  }
}

}  // namespace
}  // namespace tarnwick::test
