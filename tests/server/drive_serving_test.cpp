// A drive served to the console: every byte arrives, also where the read
// cache's window reaches past the disc's end, which a drive refuses whole.
#include <gtest/gtest.h>

#include <vector>

#include "fakes/fake_devices.h"
#include "server/server_harness.h"
#include "sources/spti_drive_source.h"
#include "support/temp_dir.h"

namespace tarnwick::test {
namespace {

TEST(DriveServing, EveryByteOfTheDiscArrivesWhateverTheCache) {
  constexpr int32_t kSectors = 700;  // 1.37 MiB: the last 1 MiB window reaches past the end
  for (const int32_t cacheMiB : {0, 1, 4}) {
    SCOPED_TRACE(cacheMiB);
    FakeDevices devices;
    devices.disc.bytes = PatternBytes(kSectors * 2048, 9);
    SptiDriveSource source(devices);
    ASSERT_TRUE(source.Open("sr0"));

    ServerHarness harness;
    harness.settings.SetInt("Cache", cacheMiB);
    ASSERT_TRUE(harness.Begin(&source));
    const std::vector<uint8_t> read = harness.ReadDisc(kSectors * 2048, 50000, {}, nullptr);
    EXPECT_TRUE(read == devices.disc.bytes);
    // A refused window is not asked for again block after block: past the
    // fills, each 1 KiB block costs one command at most (two per sector).
    EXPECT_LT(devices.Requests().size(), 4u * kSectors);
    harness.server.Stop();
    harness.server.Teardown();
  }
}

}  // namespace
}  // namespace tarnwick::test
