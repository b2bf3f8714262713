// SocketPair: a fixture of two UDP sockets on 127.0.0.1.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/udp_socket.h"

namespace tarnwick {

// Two UDP sockets on 127.0.0.1, `sender` and `receiver`, and the receiver's
// endpoint in `to`.
class SocketPair : public ::testing::Test {
 protected:
  void SetUp() override {
    int error = 0;
    ASSERT_TRUE(StartNetworking(&error)) << error;
    EXPECT_EQ(error, 0);
    networking = true;
    ASSERT_TRUE(receiver.Open());
    ASSERT_TRUE(sender.Open());
    ASSERT_TRUE(receiver.Bind({ParseIpv4Address("127.0.0.1"), 0}));
    ASSERT_TRUE(sender.Bind({ParseIpv4Address("127.0.0.1"), 0}));
    to = {ParseIpv4Address("127.0.0.1"), HostToNetworkPort(receiver.LocalPort())};
  }
  void TearDown() override {
    receiver.Close();
    sender.Close();
    if (networking) {
      EndNetworking();
    }
  }
  // The receiver gets `expected`, one datagram each, in this order.
  void ExpectReceived(const std::vector<std::vector<uint8_t>>& expected) {
    for (const auto& wanted : expected) {
      ASSERT_EQ(receiver.WaitReadable(5000000), 1);
      std::vector<uint8_t> got(2048);
      const int length = receiver.Receive(got.data(), static_cast<int>(got.size()), nullptr);
      ASSERT_GE(length, 0);
      got.resize(static_cast<size_t>(length));
      EXPECT_EQ(got, wanted);
    }
  }
  bool networking = false;
  UdpSocket receiver;
  UdpSocket sender;
  Ipv4Endpoint to;
};

}  // namespace tarnwick
