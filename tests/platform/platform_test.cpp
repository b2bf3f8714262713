// The operating-system layer: program directory, addresses, the UDP socket's
// oversize detection and send shutdown, threads.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/program_directory.h"
#include "platform/thread.h"
#include "platform/udp_socket.h"

namespace tarnwick {
namespace {

TEST(ProgramDirectory, IsTheExecutablesFolderWithItsSeparator) {
  char buffer[1024];
  ASSERT_TRUE(GetProgramDirectory(buffer, sizeof buffer));
  char exe[1024] = {};
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  const std::string path(exe);
  EXPECT_EQ(std::string(buffer), path.substr(0, path.rfind('/') + 1));
}

TEST(ProgramDirectory, RefusesBadBuffersAndPathsThatDoNotFit) {
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_FALSE(GetProgramDirectory(nullptr, 16));
  EXPECT_FALSE(GetProgramDirectory(buffer, 0));
  EXPECT_FALSE(GetProgramDirectory(buffer, -1));
  // Too small for the path: false, and the buffer holds no cut path.
  EXPECT_FALSE(GetProgramDirectory(buffer, sizeof buffer));
  EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, '\0'));
}

TEST(Ipv4Address, DottedTextConvertsAndOtherTextIsAllOnes) {
  EXPECT_EQ(ParseIpv4Address("127.0.0.1"), htonl(INADDR_LOOPBACK));
  EXPECT_EQ(ParseIpv4Address("not an address"), 0xFFFFFFFFu);
  EXPECT_EQ(ParseIpv4Address(""), 0xFFFFFFFFu);
  EXPECT_EQ(ParseIpv4Address(nullptr), 0xFFFFFFFFu);
}

class SocketPair : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(receiver.Open());
    ASSERT_TRUE(sender.Open());
    ASSERT_TRUE(receiver.Bind({ParseIpv4Address("127.0.0.1"), 0}));
    ASSERT_TRUE(sender.Bind({ParseIpv4Address("127.0.0.1"), 0}));
    to = {ParseIpv4Address("127.0.0.1"), HostToNetworkPort(receiver.LocalPort())};
  }
  UdpSocket receiver;
  UdpSocket sender;
  Ipv4Endpoint to;
};

TEST_F(SocketPair, ReceiveReportsTheWholeLengthOfAnOversizedDatagram) {
  const std::string big(1500, 'a');
  ASSERT_TRUE(sender.SendTo(big.data(), static_cast<int>(big.size()), to));
  ASSERT_EQ(receiver.WaitReadable(1000000), 1);
  char buffer[1028];
  Ipv4Endpoint from;
  EXPECT_EQ(receiver.Receive(buffer, sizeof buffer, &from), 1500);
  EXPECT_EQ(UdpSocket::Classify(receiver.LastError()), SocketCondition::MessageTooLong);
  EXPECT_EQ(from.address, ParseIpv4Address("127.0.0.1"));
  EXPECT_EQ(from.port, HostToNetworkPort(sender.LocalPort()));
}

TEST_F(SocketPair, WaitTimesOutWithoutADatagramAndSendsFailAfterShutdown) {
  EXPECT_EQ(receiver.WaitReadable(1000), 0);
  ASSERT_TRUE(sender.ShutdownSend());
  EXPECT_FALSE(sender.SendTo("x", 1, to));
  EXPECT_EQ(receiver.WaitReadable(20000), 0);
}

TEST(UdpSocket, ErrorNumbersMapToTheirConditions) {
  EXPECT_EQ(UdpSocket::Classify(EADDRINUSE), SocketCondition::AddressInUse);
  EXPECT_EQ(UdpSocket::Classify(EADDRNOTAVAIL), SocketCondition::AddressNotAvailable);
  EXPECT_EQ(UdpSocket::Classify(ECONNREFUSED), SocketCondition::ConnectionRefused);
  EXPECT_EQ(UdpSocket::Classify(EMSGSIZE), SocketCondition::MessageTooLong);
  EXPECT_EQ(UdpSocket::Classify(EACCES), SocketCondition::Other);
}

TEST(Thread, RunsItsEntryAndJoins) {
  std::atomic<int> calls{0};
  Thread thread;
  EXPECT_FALSE(thread.Start(nullptr, nullptr));
  ASSERT_TRUE(
      thread.Start([](void* argument) { ++*static_cast<std::atomic<int>*>(argument); }, &calls));
  EXPECT_TRUE(thread.Joinable());
  thread.Join();
  EXPECT_FALSE(thread.Joinable());
  EXPECT_EQ(calls.load(), 1);
}

}  // namespace
}  // namespace tarnwick
