// console-sim against fake servers: exact reads, the adapter model, give-ups, the expected disc.
#include "console_sim.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ostream>
#include <thread>

#include <gtest/gtest.h>

#include "expected_disc.h"
#include "sources/disc_layout.h"
#include "support/temp_dir.h"

namespace tarnwick::sim {
namespace {

sockaddr_in LoopbackAddress(const char* text, uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  inet_pton(AF_INET, text, &address.sin_addr);
  return address;
}

// Returns a UDP socket that the caller must close, or -1 when it could not be made or bound. Port
// 0 leaves the choice of a free port to the system.
int BoundSocket(const char* text, uint16_t port) {
  const int handle = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  const sockaddr_in address = LoopbackAddress(text, port);
  if (handle >= 0 &&
      bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(handle);
    return -1;
  }
  return handle;
}

uint16_t PortOf(int handle) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

enum class Behaviour {
  Answer,   // answers read and resend requests
  Noisy,    // also sends, before each answer, a wrong-length block 0 and a
            // right-length block 0 from two other senders, all of bad bytes
  Silent,   // never answers
  Lagging,  // answers every resend only after a pause longer than the
            // re-ask time, so that the same block is asked and answered twice
};

// The lagging server's pause before a resend's answer: longer than the
// re-ask time of the tests' options.
constexpr int kLagMs = 80;

// A disc server on 127.0.0.1 that serves a memory image (zero past its end).
class FakeServer {
 public:
  // The sockets and the port are set before the thread starts, so the thread finds them complete
  // and nothing changes them while it runs.
  FakeServer(std::vector<uint8_t> served, Behaviour how)
      : image(std::move(served)), behaviour(how) {
    handle = BoundSocket("127.0.0.1", 0);
    port = PortOf(handle);
    if (behaviour == Behaviour::Noisy) {
      // Same address as the server but another port; the next socket has the same port on another
      // address. A client that checked only one of the two would let one of these senders in.
      otherPort = BoundSocket("127.0.0.1", 0);
      otherAddress = BoundSocket("127.0.0.2", port);
    }
    if (behaviour != Behaviour::Silent) {
      worker = std::thread([this] { Serve(); });
    }
  }
  ~FakeServer() {
    // The flag comes before the join, or the loop in Serve would go on. The sockets are closed
    // after the join because the thread uses them until it ends.
    stop = true;
    if (worker.joinable()) {
      worker.join();
    }
    for (int h : {handle, otherPort, otherAddress}) {
      if (h >= 0) {
        close(h);
      }
    }
  }
  uint16_t Port() const { return port; }

 private:
  void Send(int from, const sockaddr_in& to, const uint8_t* bytes, size_t size) {
    sendto(from, bytes, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }

  // Sends a 4-byte header and `size` image bytes. Byte 0 is the kind; bytes 2 and 3 are the block
  // number, high byte first, so block 258 goes out as 1, 2. `size` must be from 0 to 1024 to fit
  // the buffer; 0 sends the header alone, as for an End or an empty last block.
  void SendBlock(const sockaddr_in& to, uint16_t kind, uint32_t block, int32_t size,
                 int32_t discOffset) {
    uint8_t datagram[1028] = {static_cast<uint8_t>(kind), 0, static_cast<uint8_t>(block >> 8),
                              static_cast<uint8_t>(block)};
    for (int32_t i = 0; i < size; ++i) {
      const size_t at = static_cast<size_t>(discOffset) + static_cast<size_t>(i);
      datagram[4 + i] = at < image.size() ? image[at] : 0;
    }
    Send(handle, to, datagram, 4 + static_cast<size_t>(size));
  }

  void SendNoise(const sockaddr_in& to, int32_t firstSize) {
    uint8_t bad[1028];
    std::memset(bad, 0xEE, sizeof bad);
    bad[0] = 1;
    bad[1] = 0;
    bad[2] = 0;
    bad[3] = 0;
    // The wrong length has to differ from the right one and still fit the buffer: 1024 becomes
    // 512, as 1056 would not fit, while 832 becomes 864.
    const size_t wrongSize = firstSize == 1024 ? 512 : static_cast<size_t>(firstSize) + 32;
    // This one comes from the server's own socket, so only its length gives it away; the next two
    // have the right length but a wrong port or address.
    Send(handle, to, bad, 4 + wrongSize);
    Send(otherPort, to, bad, 4 + static_cast<size_t>(firstSize));
    Send(otherAddress, to, bad, 4 + static_cast<size_t>(firstSize));
  }

  // Takes one datagram at a time and tells read requests from resend requests by size and first
  // bytes. A resend request carries only a block number, so the offset and length of the last read
  // request are kept to answer it.
  void Serve() {
    uint8_t request[2048];
    int32_t lastOffset = 0;
    // -1 means that no read request has come yet, and resend requests are then ignored. 0 would
    // not do, as it is the valid size of an empty read.
    int32_t lastRounded = -1;
    while (!stop) {
      pollfd waited{handle, POLLIN, 0};
      // The 10 ms limit bounds how long the destructor waits for an idle thread to see `stop`.
      if (poll(&waited, 1, 10) <= 0) {
        continue;
      }
      sockaddr_in from{};
      socklen_t fromLength = sizeof from;
      const ssize_t size = recvfrom(handle, request, sizeof request, 0,
                                    reinterpret_cast<sockaddr*>(&from), &fromLength);
      // An empty datagram ends the thread. A failed receive gives -1, which matches neither
      // request below, and the loop goes on.
      if (size == 0) {
        return;
      }
      if (size >= 12 && request[0] == 0 && request[1] == 0) {
        // Offset and length come high byte first. The top byte is made unsigned before the shift
        // by 24, which could otherwise run into the sign bit of an int.
        lastOffset = static_cast<int32_t>((uint32_t{request[4]} << 24) | (request[5] << 16) |
                                          (request[6] << 8) | request[7]);
        const uint32_t length =
            (uint32_t{request[8]} << 24) | (request[9] << 16) | (request[10] << 8) | request[11];
        // Rounds up to a multiple of 32: 5000 + 31 = 5031, and clearing the low five bits gives
        // 5024. A length of 0 stays 0.
        lastRounded = static_cast<int32_t>((length + 31) & ~31u);
        if (behaviour == Behaviour::Noisy) {
          SendNoise(from, std::min(lastRounded, 1024));
        }
        uint32_t block = 0;
        // The `<=` gives a length that is a multiple of 1024 one more block without payload: 2048
        // goes out as two full blocks and an empty block 2. For 5024 the last one is block 4 with
        // 928 bytes.
        for (int32_t e = 0; e <= lastRounded; e += 1024) {
          block = static_cast<uint32_t>(e / 1024);
          SendBlock(from, 1, block, std::min(lastRounded - e, 1024), lastOffset + e);
        }
        SendBlock(from, 2, block, 0, 0);
      } else if (size == 4 && request[0] == 0xFF && request[1] == 0 && lastRounded >= 0) {
        if (behaviour == Behaviour::Lagging) {
          std::this_thread::sleep_for(std::chrono::milliseconds(kLagMs));
        }
        const uint32_t block = (uint32_t{request[2]} << 8) | request[3];
        const int32_t start = static_cast<int32_t>(block) * 1024;
        // Gives the block the size it had in the first answer: with 5024 bytes, block 4 has 5024 -
        // 4096 = 928. For a block past the end the difference is negative and becomes 0.
        const int32_t payload = std::clamp(lastRounded - start, 0, 1024);
        SendBlock(from, 1, block, payload, lastOffset + start);
        SendBlock(from, 2, block, 0, 0);
      }
    }
  }

  std::vector<uint8_t> image;
  Behaviour behaviour;
  int handle = -1;
  int otherPort = -1;
  int otherAddress = -1;
  uint16_t port = 0;
  // Atomic because the destructor sets it while the server's thread reads it.
  std::atomic<bool> stop{false};
  std::thread worker;
};

std::vector<uint8_t> PatternImage(size_t size) {
  std::vector<uint8_t> image(size);
  for (size_t i = 0; i < size; ++i) {
    image[i] = test::PatternByte(i);
  }
  return image;
}

// Test names come from the `name` of each case.
template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& tested) {
  return tested.param.name;
}

// The re-ask time of 30 ms has to stay below kLagMs, or the lagging server would not be asked
// twice. Twenty retries leave room for the cases that lose datagrams on purpose.
ConsoleSimOptions Options(uint16_t serverPort) {
  ConsoleSimOptions options;
  options.serverPort = serverPort;
  options.replyTimeoutMs = 30;
  options.maxRetries = 20;
  return options;
}

constexpr size_t kImageBytes = 40000;

struct ReadCase {
  const char* name;
  int32_t offset;
  int32_t length;
  int32_t chunk;
  // Every n-th datagram is lost. With 4 and a request of 2048 bytes, blocks 0, 1 and the empty
  // block 2 arrive and the End, the fourth, is lost.
  uint32_t dropEvery;
  double dropRate;
  Behaviour behaviour;
};

// googletest finds this by the argument's type and prints the case's name in a failure instead of
// its raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.name;
}

class ReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadTest, DeliversEveryByteExactly) {
  const ReadCase& c = GetParam();
  const std::vector<uint8_t> image = PatternImage(kImageBytes);
  FakeServer server(image, c.behaviour);
  ConsoleSimOptions options = Options(server.Port());
  options.dropEvery = c.dropEvery;
  options.dropRate = c.dropRate;
  options.seed = 7;
  ConsoleSim sim;
  ASSERT_TRUE(sim.Open(options)) << sim.Error();

  std::vector<uint8_t> out = {0x5A};  // bytes already there stay in front
  ReadStats stats;
  ASSERT_TRUE(sim.Read(c.offset, c.length, c.chunk, &out, &stats)) << sim.Error();

  std::vector<uint8_t> expected = {0x5A};
  for (int64_t at = c.offset; at < int64_t{c.offset} + c.length; ++at) {
    expected.push_back(at < static_cast<int64_t>(image.size()) ? image[at] : 0);
  }
  ASSERT_EQ(out.size(), expected.size());
  EXPECT_TRUE(out == expected);
  // Counts the bytes asked for, without the server's rounding up to multiples of 32.
  EXPECT_EQ(stats.payloadBytes, static_cast<uint64_t>(c.length));
  // A case that is meant to lose datagrams must really have lost some, or it would pass without
  // testing the recovery.
  if (c.dropEvery != 0 || c.dropRate > 0) {
    EXPECT_GT(stats.dropped, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Loopback, ReadTest,
    testing::Values(ReadCase{"Unaligned", 3, 5000, 2048, 0, 0, Behaviour::Answer},
                    ReadCase{"OneByte", 777, 1, 65536, 0, 0, Behaviour::Answer},
                    ReadCase{"Nothing", 100, 0, 1024, 0, 0, Behaviour::Answer},
                    ReadCase{"WholeBlocks", 1024, 4096, 4096, 0, 0, Behaviour::Answer},
                    ReadCase{"ChunkNotMultipleOf32", 10, 3000, 1000, 0, 0, Behaviour::Answer},
                    ReadCase{"PastImageEnd", 39000, 3000, 2048, 0, 0, Behaviour::Answer},
                    // Request of 3 Data + End: the End is lost, every block is in.
                    ReadCase{"EndLost", 0, 2048, 2048, 4, 0, Behaviour::Answer},
                    // The empty last block is lost, then the End of its resend.
                    ReadCase{"EmptyLastBlockLost", 0, 2048, 2048, 3, 0, Behaviour::Answer},
                    ReadCase{"DropEvery3", 5, 20000, 4096, 3, 0, Behaviour::Answer},
                    ReadCase{"DropEvery5SmallChunks", 0, 6000, 1024, 5, 0, Behaviour::Answer},
                    ReadCase{"DropRate", 100, 20000, 3072, 0, 0.3, Behaviour::Answer},
                    ReadCase{"StaleAndForeign", 64, 9000, 2048, 0, 0, Behaviour::Noisy},
                    ReadCase{"StaleAndForeignWholeBlock", 0, 1024, 1024, 0, 0, Behaviour::Noisy},
                    ReadCase{"StaleWithDrops", 0, 9000, 2048, 5, 0, Behaviour::Noisy},
                    // Late second answers to a request's resends must not
                    // land in the next request.
                    ReadCase{"LateAnswersToResends", 0, 12288, 4096, 3, 0, Behaviour::Lagging}),
    CaseName<ReadCase>);

struct ModelledCase {
  const char* name;
  int32_t linkMbit;
  bool loses;
};

void PrintTo(const ModelledCase& c, std::ostream* os) {
  *os << c.name;
}

class ModelledReadTest : public testing::TestWithParam<ModelledCase> {};

// The fake server answers back to back: on a 100 Mbit/s link the ring
// overflows within every request and the answers to the resends; at 10 Mbit/s
// a frame is read out before the next one is in.
TEST_P(ModelledReadTest, LosesWhatTheRingCannotHoldAndStillDeliversEveryByte) {
  const ModelledCase& c = GetParam();
  const std::vector<uint8_t> image = PatternImage(kImageBytes);
  FakeServer server(image, Behaviour::Answer);
  ConsoleSimOptions options = Options(server.Port());
  AdapterModelSettings model;
  model.linkMbit = c.linkMbit;
  options.model = model;
  ConsoleSim sim;
  ASSERT_TRUE(sim.Open(options)) << sim.Error();

  std::vector<uint8_t> out;
  ReadStats stats;
  constexpr int32_t kLength = 20000;
  ASSERT_TRUE(sim.Read(0, kLength, 8192, &out, &stats)) << sim.Error();
  EXPECT_TRUE(std::equal(out.begin(), out.end(), image.begin()));
  ASSERT_EQ(out.size(), static_cast<size_t>(kLength));

  EXPECT_EQ(stats.dropped, stats.modelDroppedInRing);
  EXPECT_EQ(stats.modelDroppedAtSwitch, 0u);
  EXPECT_GE(stats.modelOffered, stats.dataReceived + stats.dropped);
  if (c.loses) {
    EXPECT_GT(stats.modelDroppedInRing, 0u);
    EXPECT_GT(stats.resends, 0u);
  } else {
    EXPECT_EQ(stats.modelDroppedInRing, 0u);
    EXPECT_EQ(stats.resends, 0u);
  }
  // The modelled read cannot be shorter than its full blocks on the link.
  const double fullBlocks = kLength / kBlockBytes;
  // 1028 bytes are a full block with its 4-byte header. The last, partial block and any resends
  // are left out, so this stays a lower limit.
  EXPECT_GE(stats.modelSeconds, fullBlocks * static_cast<double>(LinkNs(1028, c.linkMbit)) / 1e9);
}

INSTANTIATE_TEST_SUITE_P(Loopback, ModelledReadTest,
                         testing::Values(ModelledCase{"On100Mbit", 100, true},
                                         ModelledCase{"On10Mbit", 10, false}),
                         CaseName<ModelledCase>);

// Waits until the system stamps datagrams as they come in: Linux turns its
// receive time stamps on a moment after the first socket asks for them, and
// a datagram before that is stamped when it is read. A probe that waited
// 20 ms shows which. False when none has shown it within 10 s.
bool WaitForReceiveStamps(SimSocket& socket, uint32_t loopback, std::string* error) {
  constexpr auto kProbeWait = std::chrono::milliseconds(20);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  const uint8_t probe[1] = {0};
  while (std::chrono::steady_clock::now() < deadline) {
    if (!socket.SendTo(probe, sizeof probe, loopback, PortToNetwork(socket.LocalPort()), error)) {
      return false;
    }
    std::this_thread::sleep_for(kProbeWait);
    uint8_t got[8];
    uint32_t from = 0;
    uint16_t port = 0;
    if (socket.Receive(got, sizeof got, &from, &port, error) != 1) {
      return false;
    }
    if (socket.QueuedNs() >= std::chrono::nanoseconds(kProbeWait).count() / 2) {
      return true;
    }
  }
  *error = "no datagram was stamped when it came in";
  return false;
}

// A datagram that waited in the socket is told as having come in when it
// came, not when it was read: the model must not see datagrams read late as
// arriving together.
TEST(SimSocketTest, TellsHowLongADatagramWaited) {
  SimSocket socket;
  std::string error;
  uint32_t loopback = 0;
  ASSERT_TRUE(ParseIpv4("127.0.0.1", &loopback));
  ASSERT_TRUE(socket.Open(loopback, 0, 0, &error)) << error;
  ASSERT_TRUE(WaitForReceiveStamps(socket, loopback, &error)) << error;
  const uint8_t sent[3] = {1, 2, 3};
  ASSERT_TRUE(socket.SendTo(sent, sizeof sent, loopback, PortToNetwork(socket.LocalPort()), &error))
      << error;
  ASSERT_TRUE(socket.SendTo(sent, sizeof sent, loopback, PortToNetwork(socket.LocalPort()), &error))
      << error;
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  uint8_t got[8] = {};
  uint32_t from = 0;
  uint16_t port = 0;
  ASSERT_EQ(socket.Receive(got, sizeof got, &from, &port, &error), 3) << error;
  EXPECT_EQ(got[2], 3);
  EXPECT_GE(socket.QueuedNs(), 30'000'000);
  ASSERT_EQ(socket.Receive(got, sizeof got, &from, &port, &error), 3) << error;
  EXPECT_GE(socket.QueuedNs(), 30'000'000);
}

// Behind 10 Mbit/s the fake server's back-to-back answers wait in the PC's
// queue, so the model is still delivering a read's frames when the call
// returns. The next read starts when the console has taken them: it is not
// charged with them again.
TEST(ConsoleSimTest, AModelledReadRightAfterAnotherIsNotChargedWithItsFrames) {
  const std::vector<uint8_t> image = PatternImage(kImageBytes);
  FakeServer server(image, Behaviour::Answer);
  ConsoleSimOptions options = Options(server.Port());
  AdapterModelSettings model;
  model.linkMbit = 10;
  options.model = model;
  ConsoleSim sim;
  ASSERT_TRUE(sim.Open(options)) << sim.Error();
  constexpr int32_t kLength = 16384;
  ReadStats first;
  ReadStats second;
  std::vector<uint8_t> out;
  ASSERT_TRUE(sim.Read(0, kLength, kLength, &out, &first)) << sim.Error();
  ASSERT_TRUE(sim.Read(kLength, kLength, kLength, &out, &second)) << sim.Error();
  EXPECT_TRUE(std::equal(out.begin(), out.end(), image.begin()));
  // 16 full frames at 10 Mbit/s: 14 ms on the link, for each read.
  const double onTheLink = 16 * static_cast<double>(LinkNs(1028, 10)) / 1e9;
  EXPECT_GE(first.modelSeconds, onTheLink);
  EXPECT_GE(second.modelSeconds, onTheLink);
  // On the model's clock, not by arrival times that a loaded machine
  // stretches: the second read starts after the console read the first's
  // last block, not when the first call returned.
  EXPECT_GE(second.modelStartNs, first.modelEndNs)
      << "the first read ended at " << first.modelEndNs << " ns, the second started at "
      << second.modelStartNs << " ns";
}

TEST(ConsoleSimTest, RefusesAnImpossibleModel) {
  // No server is started here: Open has to refuse by the settings alone.
  ConsoleSimOptions options = Options(9);
  AdapterModelSettings model;
  model.drainBytesPerSecond = 0;
  options.model = model;
  ConsoleSim sim;
  EXPECT_FALSE(sim.Open(options));
  EXPECT_NE(sim.Error().find("drain 0 bytes/s"), std::string::npos) << sim.Error();
}

struct GiveUpCase {
  const char* name;
  Behaviour behaviour;
  uint32_t dropEvery;
};

void PrintTo(const GiveUpCase& c, std::ostream* os) {
  *os << c.name;
}

class GiveUpTest : public testing::TestWithParam<GiveUpCase> {};

TEST_P(GiveUpTest, FailsWithoutHangingAndKeepsOutput) {
  const GiveUpCase& c = GetParam();
  FakeServer server(PatternImage(kImageBytes), c.behaviour);
  ConsoleSimOptions options = Options(server.Port());
  // Three retries of 10 ms keep the wait for giving up short.
  options.replyTimeoutMs = 10;
  options.maxRetries = 3;
  options.dropEvery = c.dropEvery;
  ConsoleSim sim;
  ASSERT_TRUE(sim.Open(options)) << sim.Error();

  // A failed read must leave these bytes alone and add no partial data after them.
  std::vector<uint8_t> out = {1, 2, 3};
  ReadStats stats;
  EXPECT_FALSE(sim.Read(0, 3000, 1024, &out, &stats));
  EXPECT_FALSE(sim.Error().empty());
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(stats.payloadBytes, 0u);
}

INSTANTIATE_TEST_SUITE_P(Loopback, GiveUpTest,
                         testing::Values(GiveUpCase{"ServerSilent", Behaviour::Silent, 0},
                                         GiveUpCase{"EverythingDropped", Behaviour::Answer, 1}),
                         CaseName<GiveUpCase>);

TEST(ConsoleSimTest, RejectsBadArguments) {
  FakeServer server(PatternImage(64), Behaviour::Silent);
  ConsoleSim sim;
  ConsoleSimOptions options = Options(server.Port());
  // Three numbers instead of four. Each bad address is tried on fresh options, so that it is the
  // only fault.
  options.serverAddress = "127.0.0";
  EXPECT_FALSE(sim.Open(options));
  EXPECT_FALSE(sim.Error().empty());
  options = Options(server.Port());
  options.localAddress = "localhost";
  EXPECT_FALSE(sim.Open(options));

  ASSERT_TRUE(sim.Open(Options(server.Port())));
  std::vector<uint8_t> out;
  EXPECT_FALSE(sim.Read(-1, 10, 1024, &out, nullptr));
  EXPECT_FALSE(sim.Read(0, -1, 1024, &out, nullptr));
  // Offset and length are each valid, but their sum is INT32_MAX + 6, which 32 bits cannot hold.
  EXPECT_FALSE(sim.Read(INT32_MAX - 4, 10, 1024, &out, nullptr));
  EXPECT_FALSE(sim.Read(0, 10, 1024, nullptr, nullptr));
  EXPECT_TRUE(out.empty());
}

// A chunk is rounded down to a multiple of 32, but not below 32: 1000 gives 31 * 32 = 992. The
// upper limit comes from the 16-bit block number: 65535 full blocks are numbered 0 to 65534, and
// the empty block after them takes 65535, the last number that fits.
TEST(ConsoleSimTest, ChunkStaysWithinBlockNumbers) {
  EXPECT_EQ(EffectiveChunk(0), 32);
  EXPECT_EQ(EffectiveChunk(63), 32);
  EXPECT_EQ(EffectiveChunk(1000), 992);
  EXPECT_EQ(EffectiveChunk(INT32_MAX), 65535 * 1024);
}

struct ExpectedCase {
  const char* name;
  bool withRom;
  int32_t offset;
  int32_t length;
};

void PrintTo(const ExpectedCase& c, std::ostream* os) {
  *os << c.name;
}

class ExpectedDiscTest : public testing::TestWithParam<ExpectedCase> {};

// Image of 4096 patterned bytes, rom of 40 bytes of another pattern.
TEST_P(ExpectedDiscTest, FollowsTheRomDiscMapping) {
  const ExpectedCase& c = GetParam();
  test::TempDir dir;
  ASSERT_TRUE(test::WritePatternFile(dir.File("image"), 4096, 0));
  ASSERT_TRUE(test::WritePatternFile(dir.File("rom"), 40, 9));
  ExpectedDisc disc;
  ASSERT_TRUE(disc.Open(dir.File("image"), c.withRom ? dir.File("rom") : ""));

  std::vector<uint8_t> expected;
  for (int64_t at = c.offset; at < int64_t{c.offset} + c.length; ++at) {
    // Inside the window the 40 rom bytes come first and 0xFF after them; outside it the image
    // comes first and zeros from offset 4096 on. Without a rom the window is treated as plain
    // disc.
    if (c.withRom && at >= RomWindowStart && at < RomWindowEnd) {
      const int64_t inRom = at - RomWindowStart;
      expected.push_back(inRom < 40 ? test::PatternByte(static_cast<uint64_t>(inRom), 9) : 0xFF);
    } else {
      expected.push_back(at < 4096 ? test::PatternByte(static_cast<uint64_t>(at), 0) : 0);
    }
  }
  // The filler helps to show bytes that Fill left untouched.
  std::vector<uint8_t> filled(static_cast<size_t>(c.length), 0x77);
  ASSERT_TRUE(disc.Fill(c.offset, c.length, filled.data()));
  EXPECT_EQ(filled, expected);

  int64_t mismatch = 0;
  ASSERT_TRUE(disc.Compare(c.offset, expected, &mismatch));
  EXPECT_EQ(mismatch, -1);
  // One flipped bit in the middle must be found and told as a disc offset, not as an index: for
  // 200 bytes from 4000 that is 4100.
  expected[expected.size() / 2] ^= 1;
  ASSERT_TRUE(disc.Compare(c.offset, expected, &mismatch));
  EXPECT_EQ(mismatch, c.offset + static_cast<int64_t>(expected.size() / 2));
}

INSTANTIATE_TEST_SUITE_P(Files, ExpectedDiscTest,
                         testing::Values(ExpectedCase{"ImageEnd", true, 4000, 200},
                                         ExpectedCase{"WindowStart", true, RomWindowStart - 8, 64},
                                         ExpectedCase{"WindowEnd", true, RomWindowEnd - 8, 16},
                                         ExpectedCase{"NoRom", false, RomWindowStart - 8, 64}),
                         CaseName<ExpectedCase>);

TEST(ExpectedDiscTest, MissingFileIsReported) {
  test::TempDir dir;
  ExpectedDisc disc;
  EXPECT_FALSE(disc.Open(dir.File("absent"), ""));
  EXPECT_FALSE(disc.Error().empty());
  ASSERT_TRUE(test::WriteFile(dir.File("image"), "abc"));
  // A present image does not help when the rom is absent: Open fails as a whole, and Fill must
  // then refuse.
  EXPECT_FALSE(disc.Open(dir.File("image"), dir.File("absent")));
  uint8_t byte = 0;
  EXPECT_FALSE(disc.Fill(0, 1, &byte));
}

}  // namespace
}  // namespace tarnwick::sim
