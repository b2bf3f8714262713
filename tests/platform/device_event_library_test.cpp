// The operating-system layer under the drive sources: device paths, opening
// only what takes pass-through, events, and run-time library names.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/device_handle.h"
#include "platform/dynamic_library.h"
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

TEST(SystemDevices, ADeviceWithoutPassThroughDoesNotOpen) {
  // /dev/null opens for reading and writing but takes no SCSI commands.
  DeviceHandle device(SystemDevices());
  EXPECT_FALSE(device.Open("\\\\.\\null", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ));
  EXPECT_FALSE(device.IsOpen());
  EXPECT_FALSE(device.Open("\\\\.\\tarnwick-no-such-device", GENERIC_READ, FILE_SHARE_READ));
  SCSI_PASS_THROUGH_DIRECT request{};
  EXPECT_FALSE(device.PassThrough(request));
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

TEST(DynamicLibrary, DllNamesBecomeSharedObjectNames) {
  struct Case {
    const char* name;
    const char* file;
  };
  const Case cases[] = {
      {"wnaspi32.dll", "libwnaspi32.so"},
      {"WNASPI32.DLL", "libWNASPI32.so"},
      {"libm.so.6", "libm.so.6"},
      {".dll", ".dll"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char buffer[64];
    ASSERT_TRUE(SystemLibraryName(c.name, buffer, sizeof buffer));
    EXPECT_EQ(std::string(buffer), c.file);
  }
  char small[8];
  EXPECT_FALSE(SystemLibraryName("wnaspi32.dll", small, sizeof small));
  EXPECT_FALSE(SystemLibraryName(nullptr, small, sizeof small));
}

TEST(DynamicLibrary, LoadsFindsEntriesAndFrees) {
  DynamicLibrary library;
  EXPECT_FALSE(library.Load("tarnwick-no-such-library.dll"));
  EXPECT_FALSE(library.Load("/lib/x86_64-linux-gnu/libm.so.6"));  // no folders
  EXPECT_EQ(library.Entry<void (*)()>("cos"), nullptr);

  ASSERT_TRUE(library.Load("libm.so.6"));
  EXPECT_TRUE(library.Load("other.dll"));  // already loaded: stays
  auto cosine = library.Entry<double (*)(double)>("cos");
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(library.Entry<void (*)()>("tarnwick_no_such_entry"), nullptr);
  library.Free();
  EXPECT_FALSE(library.IsLoaded());
  EXPECT_EQ(library.Entry<void (*)()>("cos"), nullptr);
}

}  // namespace
}  // namespace tarnwick
