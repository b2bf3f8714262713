// What the server is given from the settings: the config built from the store.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "control/server_settings.h"
#include "settings/address_text.h"
#include "settings/setting_table.h"
#include "settings/settings_store.h"

namespace tarnwick::test {
namespace {

// A setting and its text, put over the default of the same name.
struct Entry {
  const char* name;
  const char* value;
};

// The settings of one case and the config they must give. Addresses and the port are written in
// host order, and the checks do the converting.
struct Case {
  const char* what;
  std::vector<Entry> entries;
  uint32_t local;    // host order; all ones for an address that cannot be read
  uint16_t port;     // host order
  uint32_t console;  // host order
  int32_t cacheMiB;
  LiveConfig live;
};

// Builds the live part of an expected config. The arguments go by place: the first two flags are
// even and automatic, the last two echo and debug.
LiveConfig Live(int32_t delay, int32_t frequency, bool even, bool automatic, int32_t ceiling,
                bool echo, bool debug) {
  LiveConfig live;
  live.pace.delay = delay;
  live.pace.frequency = frequency;
  live.pace.even = even;
  live.pace.automatic = automatic;
  live.pace.ceiling = ceiling;
  live.echo = echo;
  live.debug = debug;
  return live;
}

TEST(ServerConfig, IsBuiltFromTheStore) {
  const Case cases[] = {
      {"the defaults",
       {},
       0xC0A80164u,
       5173,
       0xC0A80120u,
       4,
       Live(20, 16, false, false, kUnsetAutoPaceCeiling, true, false)},
      {"every setting given",
       {{"GC Address", "10.0.0.2"},
        {"PC Address", "10.0.0.1"},
        {"PC Port", "6000"},
        {"Cache", "0"},
        {"Delay", "3"},
        {"Frequency", "7"},
        {"Echo", "0"},
        {"Debug Mode", "1"},
        {"Even Pacing", "1"},
        {"Auto Pace", "1"},
        {"Auto Pace Ceiling", "2048"}},
       0x0A000001u,
       6000,
       0x0A000002u,
       0,
       Live(3, 7, true, true, 2048, false, true)},
      {"addresses that are none, a hexadecimal port",
       {{"GC Address", "console"}, {"PC Address", "10.0.0.256"}, {"PC Port", "0x10"}},
       0xFFFFFFFFu,
       16,
       0xFFFFFFFFu,
       4,
       Live(20, 16, false, false, kUnsetAutoPaceCeiling, true, false)},
      {"text where numbers go",
       {{"Delay", "soon"}, {"Auto Pace", "yes"}, {"Auto Pace Ceiling", "high"}},
       0xC0A80164u,
       5173,
       0xC0A80120u,
       4,
       Live(0, 16, false, false, 0, true, false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SettingsStore settings;
    // Defaults first, then the case's entries over them; the other way round the defaults could
    // cover what the case sets.
    AddDefaultSettings(settings);
    for (const Entry& entry : c.entries) {
      settings.Set(entry.name, entry.value);
    }
    const ServerConfig config = ServerConfigFrom(settings);
    // The config holds addresses in network order. Turning them back lets the table give one
    // number for machines of either byte order.
    EXPECT_EQ(FromNetworkOrder(config.local.address), c.local);
    EXPECT_EQ(config.local.port, HostToNetworkPort(c.port));
    EXPECT_EQ(FromNetworkOrder(config.consoleAddress), c.console);
    EXPECT_EQ(config.cacheMiB, c.cacheMiB);
    EXPECT_EQ(config.live.pace.delay, c.live.pace.delay);
    EXPECT_EQ(config.live.pace.frequency, c.live.pace.frequency);
    EXPECT_EQ(config.live.pace.even, c.live.pace.even);
    EXPECT_EQ(config.live.pace.automatic, c.live.pace.automatic);
    EXPECT_EQ(config.live.pace.ceiling, c.live.pace.ceiling);
    EXPECT_EQ(config.live.echo, c.live.echo);
    EXPECT_EQ(config.live.debug, c.live.debug);
  }
}

// A store without the settings (not even the defaults) serves no one.
TEST(ServerConfig, AnEmptyStoreBindsAnyPortAndAnswersNoOne) {
  SettingsStore settings;
  const ServerConfig config = ServerConfigFrom(settings);
  // All ones and 0 read the same in either byte order, so nothing is converted here. A port of 0
  // leaves the choice to the system when binding.
  EXPECT_EQ(config.local.address, 0xFFFFFFFFu);
  EXPECT_EQ(config.local.port, 0);
  EXPECT_EQ(config.consoleAddress, 0xFFFFFFFFu);
  // Not the defaults: with those the cache is 4 and echo is on. A setting missing from the store
  // counts as 0 or off.
  EXPECT_EQ(config.cacheMiB, 0);
  EXPECT_EQ(config.live.pace.ceiling, kUnsetAutoPaceCeiling);
  EXPECT_FALSE(config.live.echo);
}

// The live slot hands the worker each new value once and never waits.
TEST(ServerConfig, TheLiveSlotHandsOnEachNewValueOnce) {
  LiveConfigSlot slot;
  // The reader's own mark of what it has taken. At 0, with nothing published, TakeNewer has
  // nothing to give.
  uint64_t seen = 0;
  LiveConfig taken;
  EXPECT_FALSE(slot.TakeNewer(&seen, &taken));
  LiveConfig published;
  published.pace.delay = 5;
  published.echo = true;
  slot.Publish(published);
  ASSERT_TRUE(slot.TakeNewer(&seen, &taken));
  EXPECT_EQ(taken.pace.delay, 5);
  EXPECT_TRUE(taken.echo);
  // The take above moved seen on to the published value, so the same value is not handed out
  // twice.
  EXPECT_FALSE(slot.TakeNewer(&seen, &taken));
}

}  // namespace
}  // namespace tarnwick::test
