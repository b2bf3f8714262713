// The operating-system layer on every system: program directory buffers,
// addresses, the UDP socket's oversize detection and send shutdown, threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

#include "platform/program_directory.h"
#include "platform/socket_pair.h"
#include "platform/thread.h"
#include "platform/udp_socket.h"

namespace tarnwick {
namespace {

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
  const uint8_t loopback[4] = {127, 0, 0, 1};  // network order
  uint32_t expected = 0;
  std::memcpy(&expected, loopback, sizeof expected);
  EXPECT_EQ(ParseIpv4Address("127.0.0.1"), expected);
  EXPECT_EQ(ParseIpv4Address("not an address"), 0xFFFFFFFFu);
  EXPECT_EQ(ParseIpv4Address(""), 0xFFFFFFFFu);
  EXPECT_EQ(ParseIpv4Address(nullptr), 0xFFFFFFFFu);
}

TEST_F(SocketPair, ReceiveReportsAnOversizedDatagramAsLongerThanTheBuffer) {
  const std::string big(1500, 'a');
  ASSERT_TRUE(sender.SendTo(big.data(), static_cast<int>(big.size()), to));
  ASSERT_EQ(receiver.WaitReadable(1000000), 1);
  char buffer[1028];
  Ipv4Endpoint from;
  // Linux tells the whole length, Windows only that it did not fit.
  EXPECT_GT(receiver.Receive(buffer, sizeof buffer, &from), static_cast<int>(sizeof buffer));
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
