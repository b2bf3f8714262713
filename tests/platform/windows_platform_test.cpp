// The operating-system layer's Windows backend: the program's path, Windows
// Sockets and their error numbers, the wait on a socket and a stop signal,
// events as the system's objects, run-time libraries and devices.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/device_handle.h"
#include "platform/dynamic_library.h"
#include "platform/event.h"
#include "platform/program_directory.h"
#include "platform/socket_pair.h"
#include "platform/termination_signals.h"
#include "platform/udp_socket.h"

// After our headers: its access names are macros that would rewrite ours.
#include <windows.h>

namespace tarnwick {
namespace {

TEST(ProgramDirectory, IsTheExecutablesFolderWithItsBackslash) {
  char buffer[MAX_PATH + 1];
  ASSERT_TRUE(GetProgramDirectory(buffer, sizeof buffer));
  const std::string directory(buffer);
  ASSERT_GE(directory.size(), 3u);
  // For "C:\" the colon and backslash stand at indexes 1 and 2. The size check before this keeps
  // substr and back within the text.
  EXPECT_EQ(directory.substr(1, 2), ":\\");
  EXPECT_EQ(directory.back(), '\\');
  // The name is appended with no separator, which works only because the directory ends in its
  // backslash. The check also ties this test to a program file called platform_test.exe.
  EXPECT_TRUE(std::filesystem::exists(directory + "platform_test.exe"));
}

TEST(UdpSocket, WindowsSocketsErrorNumbersMapToTheirConditions) {
  EXPECT_EQ(UdpSocket::Classify(WSAEADDRINUSE), SocketCondition::AddressInUse);
  EXPECT_EQ(UdpSocket::Classify(WSAEADDRNOTAVAIL), SocketCondition::AddressNotAvailable);
  EXPECT_EQ(UdpSocket::Classify(WSAECONNREFUSED), SocketCondition::ConnectionRefused);
  EXPECT_EQ(UdpSocket::Classify(WSAEMSGSIZE), SocketCondition::MessageTooLong);
  // An error number without a condition of its own falls to Other instead of the nearest match.
  EXPECT_EQ(UdpSocket::Classify(WSAEACCES), SocketCondition::Other);
}

// A socket pair whose receiver's waits also watch `stop`.
class StoppableSocket : public SocketPair {
 protected:
  void SetUp() override {
    // GoogleTest calls only the most derived SetUp, so the networking and both sockets exist only
    // through this explicit call.
    SocketPair::SetUp();
    ASSERT_TRUE(stop.Create());
  }
  // Signals `stop` after a short while, from another thread.
  std::thread StopLater() {
    // The thread uses the fixture's `stop`, so the caller must join it before the test ends;
    // destroying a std::thread that is still joinable terminates the program.
    return std::thread([this] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      stop.Signal();
    });
  }

  Event stop;
};

TEST_F(StoppableSocket, AWaitEndsForADatagramOrForTheStopWhichComesFirst) {
  char buffer[64];
  ASSERT_TRUE(sender.SendTo("one", 3, to));
  EXPECT_EQ(receiver.WaitReadable(stop), 1);
  EXPECT_EQ(receiver.Receive(buffer, sizeof buffer, nullptr), 3);

  std::thread stopper = StopLater();
  EXPECT_EQ(receiver.WaitReadable(stop), 0);  // nothing to read: only the stop ends it
  stopper.join();

  ASSERT_TRUE(sender.SendTo("two", 3, to));
  // The timed wait proves that the datagram has arrived without taking it. `stop` is still
  // signalled from the step before, since a wait does not reset it, so the next call really finds
  // both.
  ASSERT_EQ(receiver.WaitReadable(1000000), 1);
  EXPECT_EQ(receiver.WaitReadable(stop), 0);  // both: the stop wins
}

TEST_F(StoppableSocket, EmptyAndOversizedDatagramsAreReceivedInTurn) {
  char buffer[1028];
  const std::string big(2000, 'b');
  ASSERT_TRUE(sender.SendTo("", 0, to));
  ASSERT_TRUE(sender.SendTo(big.data(), static_cast<int>(big.size()), to));
  ASSERT_TRUE(sender.SendTo("abc", 3, to));
  Ipv4Endpoint from;
  ASSERT_EQ(receiver.WaitReadable(stop), 1);
  // Zero is the length of an empty datagram here, not a failure or a closed peer; the sender's
  // port is still filled in.
  EXPECT_EQ(receiver.Receive(buffer, sizeof buffer, &from), 0);
  EXPECT_EQ(from.port, HostToNetworkPort(sender.LocalPort()));
  ASSERT_EQ(receiver.WaitReadable(stop), 1);
  // 2000 bytes do not fit in 1028, so the result exceeds the buffer's size. The datagram is used
  // up all the same: the next receive gets "abc", not the remaining bytes.
  EXPECT_GT(receiver.Receive(buffer, sizeof buffer, &from), static_cast<int>(sizeof buffer));
  EXPECT_EQ(from.port, HostToNetworkPort(sender.LocalPort()));
  ASSERT_EQ(receiver.WaitReadable(stop), 1);
  EXPECT_EQ(receiver.Receive(buffer, sizeof buffer, &from), 3);
}

TEST_F(StoppableSocket, ADatagramAlreadyTakenDoesNotEndTheNextWait) {
  char buffer[64];
  ASSERT_TRUE(sender.SendTo("one", 3, to));
  ASSERT_EQ(receiver.WaitReadable(stop), 1);
  ASSERT_EQ(receiver.Receive(buffer, sizeof buffer, nullptr), 3);
  // Received without the stoppable wait: its note is left behind.
  ASSERT_TRUE(sender.SendTo("two", 3, to));
  ASSERT_EQ(receiver.WaitReadable(1000000), 1);
  ASSERT_EQ(receiver.Receive(buffer, sizeof buffer, nullptr), 3);
  std::thread stopper = StopLater();
  // Both datagrams are gone, so a result of 1 would mean that the wait trusted the old note. It
  // has to look past that and go on until the stop ends it with 0.
  EXPECT_EQ(receiver.WaitReadable(stop), 0);
  stopper.join();
}

TEST_F(StoppableSocket, SendsOfALongBurstAllGoOutFromTheNonBlockingSocket) {
  // The stoppable wait leaves the socket non-blocking; a burst larger than its
  // send buffer must still be sent whole.
  std::thread stopper = StopLater();
  ASSERT_EQ(receiver.WaitReadable(stop), 0);
  stopper.join();
  const std::string block(1024, 'b');
  // The roles are swapped because only the receiver has made the stoppable wait. It sends 4000
  // blocks of 1024 bytes, 4,096,000 in all, and nobody reads them: the test checks that each send
  // succeeds, not that the data arrives.
  for (int i = 0; i < 4000; ++i) {
    ASSERT_TRUE(
        receiver.SendTo(block.data(), static_cast<int>(block.size()),
                        {ParseIpv4Address("127.0.0.1"), HostToNetworkPort(sender.LocalPort())}))
        << i;
  }
}

TEST(Event, TheNativeHandleIsAnEventThatTheSystemSignals) {
  Event event;
  ASSERT_TRUE(event.Create());
  ASSERT_NE(event.NativeHandle(), nullptr);
  // Signalling through the Win32 call and waiting through the class shows that both work on one
  // object. The second wait below succeeds too, so the first did not reset the event.
  ASSERT_NE(SetEvent(static_cast<HANDLE>(event.NativeHandle())), 0);
  EXPECT_EQ(event.WaitFor(0), 1);
  EXPECT_EQ(WaitForSingleObject(static_cast<HANDLE>(event.NativeHandle()), 0), WAIT_OBJECT_0);
}

TEST(DynamicLibrary, LoadsSystemLibrariesByNameOnly) {
  DynamicLibrary library;
  // Each name carries a folder or a drive in a different form: a full path, a backslash, a forward
  // slash, and a drive prefix without any slash. All are refused although the library itself
  // exists.
  for (const char* refused : {"C:\\windows\\system32\\kernel32.dll", "system32\\kernel32.dll",
                              "system32/kernel32.dll", "C:kernel32.dll"}) {
    SCOPED_TRACE(refused);
    EXPECT_FALSE(library.Load(refused));
  }
  EXPECT_FALSE(library.Load("tarnwick-no-such-library.dll"));
  // The same object loads after five refusals, so a failed Load must leave it ready for another
  // try.
  ASSERT_TRUE(library.Load("kernel32.dll"));
  EXPECT_NE(library.Entry<DWORD(WINAPI*)()>("GetTickCount"), nullptr);
  EXPECT_EQ(library.Entry<void (*)()>("tarnwick_no_such_entry"), nullptr);
  library.Free();
  EXPECT_FALSE(library.IsLoaded());
}

TEST(SystemDevices, OpensDevicesOnlyAndFailsPassThroughOnOneWithoutIt) {
  DeviceHandle device(SystemDevices());
  EXPECT_FALSE(device.Open("\\\\.\\tarnwick-no-such-device", kDeviceRead, kDeviceShareRead));
  // The device prefix alone is not enough: what follows it here is the path of an ordinary file,
  // which must be refused just as the plain path below is.
  EXPECT_FALSE(device.Open("\\\\.\\C:\\windows\\win.ini", kDeviceRead, kDeviceShareRead));
  EXPECT_FALSE(device.Open("C:\\windows\\win.ini", kDeviceRead, kDeviceShareRead));
  // The null device opens, but takes no SCSI command.
  ASSERT_TRUE(device.Open("\\\\.\\NUL", kDeviceRead | kDeviceWrite, kDeviceShareRead));
  uint8_t data[2048];
  SCSI_PASS_THROUGH_DIRECT request{};
  request.Length = sizeof request;
  // READ(10) is a ten-byte command. Its block address, bytes 2 to 5, stays zero, and its block
  // count is big-endian in bytes 7 and 8, so a 1 in byte 8 asks for one block.
  request.CdbLength = 10;
  request.DataIn = SCSI_IOCTL_DATA_IN;
  request.DataTransferLength = sizeof data;
  request.TimeOutValue = 2;
  request.DataBuffer = data;
  request.SenseInfoOffset = PassThroughSenseOffset;
  request.Cdb[0] = 0x28;  // READ(10) of one sector
  request.Cdb[8] = 1;
  EXPECT_FALSE(device.PassThrough(request));
  device.Close();
  // The request is unchanged, so this covers the closed handle: PassThrough has to fail then too.
  EXPECT_FALSE(device.PassThrough(request));
}

TEST(TerminationSignals, AWaitEndsAtItsTimeOutOrAtTheWake) {
  TerminationSignals signals;
  Event wake;
  ASSERT_TRUE(wake.Create());
  EXPECT_EQ(signals.Wait(wake, 0, nullptr), -1);  // not taken
  ASSERT_TRUE(signals.Take());
  const char* name = nullptr;
  EXPECT_EQ(signals.Wait(wake, 10, &name), 0);
  ASSERT_TRUE(wake.Signal());
  // The wake is signalled beforehand, so this wait has something to end it even with -1 as its
  // time. Time-out and wake both give 0, and `name` stays null because no termination signal came.
  EXPECT_EQ(signals.Wait(wake, -1, &name), 0);
  EXPECT_EQ(name, nullptr);
}

}  // namespace
}  // namespace tarnwick
