// The operating-system layer on every system: program directory buffers,
// addresses, the UDP socket's oversize detection, send shutdown, receives of
// what waits and waits with a deadline, threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/event.h"
#include "platform/local_addresses.h"
#include "platform/file_system.h"
#include "platform/local_system.h"
#include "platform/process_arguments.h"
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

// The list that the window offers for "PC Address": loopback among them,
// each once, and each one a socket can be bound to (nothing is sent).
TEST(LocalIpv4Addresses, IncludeLoopbackOnceAndEachCanBeBound) {
  const std::vector<std::string> addresses = LocalIpv4Addresses();
  EXPECT_EQ(std::count(addresses.begin(), addresses.end(), "127.0.0.1"), 1);
  int startupError = 0;
  ASSERT_TRUE(StartNetworking(&startupError)) << startupError;
  for (const std::string& address : addresses) {
    EXPECT_EQ(std::count(addresses.begin(), addresses.end(), address), 1) << address;
    UdpSocket socket;
    ASSERT_TRUE(socket.Open());
    EXPECT_TRUE(socket.Bind(Ipv4Endpoint{ParseIpv4Address(address.c_str()), 0}))
        << address << ": " << socket.LastError();
    socket.Close();
  }
  EndNetworking();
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
  const uint8_t header[4] = {1, 0, 0, 0};
  const DatagramParts datagram{header, 4, nullptr, 0};
  EXPECT_FALSE(sender.SendDatagrams(&datagram, 1, to));
  EXPECT_FALSE(sender.SendSegments(header, 4, 4, to));
  EXPECT_EQ(receiver.WaitReadable(20000), 0);
}

// Datagrams given as a header and a body elsewhere arrive as the two joined,
// in order, by whichever method the socket starts with: runs of one size
// longer than one segmented send, a shorter one in the middle of a run, an
// empty body, an empty datagram.
TEST_F(SocketPair, GatheredDatagramsArriveAsTheirPartsJoined) {
  struct Shape {
    int headLength;
    int bodyLength;
    int times;
  };
  const Shape shapes[] = {{4, 196, 66}, {4, 96, 1},  {4, 196, 2}, {4, 0, 1},
                          {0, 0, 1},    {0, 150, 1}, {4, 196, 1}};
  std::vector<uint8_t> heads;
  std::vector<uint8_t> bodies(64 * 1024);
  for (size_t i = 0; i < bodies.size(); ++i) {
    bodies[i] = static_cast<uint8_t>(i * 13 + i / 251);
  }
  std::vector<DatagramParts> datagrams;
  std::vector<std::vector<uint8_t>> expected;
  heads.reserve(4 * 80);
  size_t bodyAt = 0;
  for (const Shape& shape : shapes) {
    for (int i = 0; i < shape.times; ++i) {
      const size_t headAt = heads.size();
      for (int b = 0; b < shape.headLength; ++b) {
        heads.push_back(static_cast<uint8_t>(0xA0 + datagrams.size()));
      }
      datagrams.push_back(
          {heads.data() + headAt, shape.headLength, bodies.data() + bodyAt, shape.bodyLength});
      std::vector<uint8_t> joined(heads.begin() + static_cast<ptrdiff_t>(headAt), heads.end());
      joined.insert(joined.end(), bodies.begin() + static_cast<ptrdiff_t>(bodyAt),
                    bodies.begin() + static_cast<ptrdiff_t>(bodyAt) + shape.bodyLength);
      expected.push_back(joined);
      bodyAt += static_cast<size_t>(shape.bodyLength) + 7;
    }
  }
  for (const SendMethod method : {SendMethod::Segments, SendMethod::Batch, SendMethod::Single}) {
    SCOPED_TRACE(static_cast<int>(method));
    sender.StartSendsWith(method);
    ASSERT_TRUE(sender.SendDatagrams(datagrams.data(), static_cast<int>(datagrams.size()), to));
    for (size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(receiver.WaitReadable(5000000), 1) << "datagram " << i;
      std::vector<uint8_t> got(2048);
      const int length = receiver.Receive(got.data(), static_cast<int>(got.size()), nullptr);
      ASSERT_GE(length, 0);
      got.resize(static_cast<size_t>(length));
      ASSERT_EQ(got, expected[i]) << "datagram " << i;
    }
  }
  // Parts that are not there send nothing, and no method is given up for it.
  const DatagramParts broken[] = {datagrams[0], {heads.data(), -1, nullptr, 0}};
  const DatagramParts missing[] = {datagrams[0], {heads.data(), 4, nullptr, 10}};
  sender.StartSendsWith(SendMethod::Segments);
  const SendMethod before = sender.SendMethodInUse();
  EXPECT_FALSE(sender.SendDatagrams(broken, 2, to));
  EXPECT_FALSE(sender.SendDatagrams(missing, 2, to));
  EXPECT_FALSE(sender.SendDatagrams(nullptr, 1, to));
  EXPECT_EQ(sender.SendMethodInUse(), before);
  EXPECT_EQ(receiver.WaitReadable(20000), 0);
}

// What waits is taken at once, in order, each with its whole length and its
// sender, and nothing is waited for; the socket's buffer has room for a burst.
TEST_F(SocketPair, ReceiveWaitingTakesWhatWaitsWithoutWaiting) {
  EXPECT_GE(receiver.ReceiveBufferBytes(), 256 * 1024);
  uint8_t storage[4][1028];
  ReceivedDatagram slots[4];
  for (int i = 0; i < 4; ++i) {
    slots[i].buffer = storage[i];
    slots[i].size = sizeof storage[i];
  }
  EXPECT_EQ(receiver.ReceiveWaiting(slots, 4), 0);
  const std::string big(1500, 'b');
  ASSERT_TRUE(sender.SendTo("first", 5, to));
  ASSERT_TRUE(sender.SendTo("", 0, to));
  ASSERT_TRUE(sender.SendTo(big.data(), static_cast<int>(big.size()), to));
  // All three are in once the last is: loopback keeps their order.
  std::vector<ReceivedDatagram> taken;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (taken.size() < 3 && std::chrono::steady_clock::now() < deadline) {
    ASSERT_EQ(receiver.WaitReadable(1000000), 1);
    const int count = receiver.ReceiveWaiting(slots, 4);
    ASSERT_GE(count, 0);
    taken.insert(taken.end(), slots, slots + count);
  }
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(taken[0].buffer), 5), "first");
  EXPECT_EQ(taken[0].length, 5);
  EXPECT_EQ(taken[1].length, 0);
  // Linux tells the whole length, Windows only that it did not fit.
  EXPECT_GT(taken[2].length, 1028);
  for (const ReceivedDatagram& datagram : taken) {
    EXPECT_EQ(datagram.sender.address, ParseIpv4Address("127.0.0.1"));
    EXPECT_EQ(datagram.sender.port, HostToNetworkPort(sender.LocalPort()));
  }
  EXPECT_EQ(receiver.ReceiveWaiting(slots, 4), 0);
}

// A socket bound to every address learns each datagram's destination, and
// its replies from that address arrive, by a single send and by a series.
TEST_F(SocketPair, ASocketOnEveryAddressKnowsWhereADatagramCameAndAnswersFromThere) {
  UdpSocket server;
  ASSERT_TRUE(server.Open());
  ASSERT_TRUE(server.Bind({0, 0}));
  const Ipv4Endpoint serverAt{ParseIpv4Address("127.0.0.1"), HostToNetworkPort(server.LocalPort())};
  ASSERT_TRUE(sender.SendTo("ask", 3, serverAt));
  ASSERT_EQ(server.WaitReadable(5000000), 1);
  uint8_t storage[64];
  ReceivedDatagram datagram;
  datagram.buffer = storage;
  datagram.size = sizeof storage;
  ASSERT_EQ(server.ReceiveWaiting(&datagram, 1), 1);
  EXPECT_EQ(datagram.length, 3);
  EXPECT_EQ(datagram.destination, ParseIpv4Address("127.0.0.1"));
  const Ipv4Endpoint back = datagram.sender;
  const uint8_t head[4] = {1, 0, 0, 0};
  const DatagramParts parts[2] = {{head, 4, storage, 3}, {head, 4, storage, 3}};
  ASSERT_TRUE(server.SendTo("one", 3, back, datagram.destination));
  ASSERT_TRUE(server.SendDatagrams(parts, 2, back, datagram.destination));
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(sender.WaitReadable(5000000), 1) << i;
    char reply[16];
    Ipv4Endpoint from;
    EXPECT_EQ(sender.Receive(reply, sizeof reply, &from), i == 0 ? 3 : 7);
    EXPECT_EQ(from.address, ParseIpv4Address("127.0.0.1"));
    EXPECT_EQ(from.port, serverAt.port);
  }
  // Bound to one address, there is nothing to choose.
  ASSERT_TRUE(sender.SendTo("ask", 3, to));
  ASSERT_EQ(receiver.WaitReadable(5000000), 1);
  ASSERT_EQ(receiver.ReceiveWaiting(&datagram, 1), 1);
  EXPECT_EQ(datagram.destination, 0u);
}

// A wait with a deadline ends at it (not sooner), at a datagram, or at the
// signal.
TEST_F(SocketPair, WaitReadableUntilEndsAtTheDeadlineADatagramOrTheSignal) {
  Event wake;
  ASSERT_TRUE(wake.Create());
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(receiver.WaitReadableUntil(wake, begin + std::chrono::milliseconds(30)), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(30));
  ASSERT_TRUE(sender.SendTo("x", 1, to));
  EXPECT_EQ(receiver.WaitReadableUntil(wake, begin + std::chrono::seconds(5)), 1);
  char byte = 0;
  ASSERT_EQ(receiver.Receive(&byte, 1, nullptr), 1);
  ASSERT_TRUE(wake.Signal());
  EXPECT_EQ(
      receiver.WaitReadableUntil(wake, std::chrono::steady_clock::now() + std::chrono::seconds(5)),
      0);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
}

// The arguments this test was started with, as its main was handed them
// (plain ASCII, as the test runner gives them: a Windows main gets the
// others in the system's code page, these in UTF-8).
TEST(ProcessArguments, AreThoseAfterTheProgramsName) {
  std::vector<std::string> expected = ::testing::internal::GetArgvs();
  ASSERT_FALSE(expected.empty());
  expected.erase(expected.begin());
  EXPECT_EQ(ProcessArguments(), expected);
}

// A name from a command line is looked for in the current folder; a full
// path stays as it is given.
TEST(AbsolutePath, PutsTheCurrentFolderBeforeARelativeName) {
  const std::string here = std::filesystem::current_path().string();
  const std::string full = FolderSeparator() == '/' ? "/roms/Some Game.z64" : "C:/roms/Game.z64";
  EXPECT_EQ(AbsolutePath("Some Game.z64"),
            (std::filesystem::current_path() / "Some Game.z64").string());
  EXPECT_EQ(AbsolutePath(std::string("sub") + FolderSeparator() + "a.z64"),
            here + FolderSeparator() + "sub" + FolderSeparator() + "a.z64");
  EXPECT_EQ(AbsolutePath(full), full);
  EXPECT_EQ(AbsolutePath(""), "");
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
