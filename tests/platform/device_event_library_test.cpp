// The operating-system layer under the drive sources on every system: device
// paths and events.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/device_handle.h"
#include "platform/event.h"

namespace tarnwick {
namespace {

TEST(DevicePath, TheDeviceNamespaceIsDev) {
  struct Case {
    const char* devicePath;
    const char* linuxPath;  // nullptr: refused
  };
  const Case cases[] = {
      {"\\\\.\\sr0", "/dev/sr0"},
      {"\\\\.\\sg1", "/dev/sg1"},
      {"\\\\.\\E:", "/dev/E:"},
      {"\\\\.\\", nullptr},    // no name
      {"\\\\.\\..", nullptr},  // out of /dev
      {"\\\\.\\.", nullptr},
      {"\\\\.\\../etc/passwd", nullptr},
      {"\\\\.\\disk/by-id", nullptr},  // names a folder
      {"/dev/sr0", nullptr},           // not a device path
      {"E:", nullptr},
      {"\\\\.", nullptr},
      {nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.devicePath == nullptr ? "(none)" : c.devicePath);
    char buffer[64] = "untouched";
    EXPECT_EQ(LinuxDevicePath(c.devicePath, buffer, sizeof buffer), c.linuxPath != nullptr);
    EXPECT_EQ(std::string(buffer), c.linuxPath == nullptr ? "" : c.linuxPath);
  }
  char small[8];
  EXPECT_FALSE(LinuxDevicePath("\\\\.\\sr0-long", small, sizeof small));
}

TEST(Event, ManualResetSignalStaysUntilReset) {
  Event event;
  EXPECT_EQ(event.WaitFor(0), -1);  // not created
  ASSERT_TRUE(event.Create());
  EXPECT_EQ(event.WaitFor(0), 0);
  EXPECT_TRUE(event.Reset());  // resetting an unsignalled event is fine
  ASSERT_TRUE(event.Signal());
  EXPECT_EQ(event.WaitFor(0), 1);
  EXPECT_TRUE(event.Wait());  // still signalled
  ASSERT_TRUE(event.Reset());
  EXPECT_EQ(event.WaitFor(0), 0);
  event.Close();
  EXPECT_FALSE(event.Wait());
}

TEST(Event, AWaitEndsWhenAnotherThreadSignals) {
  Event event;
  ASSERT_TRUE(event.Create());
  int written = 0;
  std::thread signaller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    written = 42;
    event.Signal();
  });
  EXPECT_TRUE(event.Wait());
  EXPECT_EQ(written, 42);  // what the signaller wrote first is seen
  signaller.join();
}

}  // namespace
}  // namespace tarnwick
