// Setting the server up, starting, stopping and tearing it down.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "log/message_log.h"
#include "platform/udp_socket.h"
#include "server/request_handler.h"
#include "server/server_harness.h"
#include "support/held_port.h"
#include "support/system_fixtures.h"

namespace tarnwick::test {
namespace {

const std::string kTimeoutLine = "Timeout waiting for server to stop!\n";

TEST(DiscServerLifecycle, CallsOutOfOrderFailOrDoNothing) {
  MemorySource source(PatternBytes(4096));
  ServerHarness harness;
  EXPECT_FALSE(harness.server.Start());
  EXPECT_FALSE(harness.Setup(nullptr));
  EXPECT_TRUE(harness.server.Stop());
  EXPECT_TRUE(harness.server.Teardown());
  EXPECT_FALSE(harness.server.IsInitialised());
  EXPECT_EQ(harness.log.Text(), "");
}

TEST(DiscServerLifecycle, StopWithoutWorkerReturnsWithoutTimeout) {
  MemorySource source(PatternBytes(4096));
  ServerHarness harness;
  ASSERT_TRUE(harness.Begin(&source, false));
  EXPECT_TRUE(harness.server.Stop());
  EXPECT_EQ(harness.log.Text(), "");
}

TEST(DiscServerLifecycle, StopEndsAWaitingWorker) {
  MemorySource source(PatternBytes(4096));
  ServerHarness harness;
  ASSERT_TRUE(harness.Begin(&source));
  ASSERT_TRUE(harness.server.IsRunning());
  // The stop wakes the worker out of its wait on the socket.
  EXPECT_TRUE(harness.server.Stop());
  EXPECT_FALSE(harness.server.IsRunning());
  EXPECT_EQ(harness.log.Text(), "");
  EXPECT_TRUE(harness.server.Teardown());
}

TEST(DiscServerLifecycle, StartGivesOneWorkerAndCanFollowAnEndedOne) {
  MemorySource source(PatternBytes(4096));
  ServerHarness harness;
  ASSERT_TRUE(harness.Begin(&source));
  EXPECT_FALSE(harness.server.Start());  // a worker already serves
  harness.console->SendRaw(nullptr, 0);
  ASSERT_TRUE(WaitUntil([&] { return !harness.server.IsRunning(); }));
  ASSERT_TRUE(harness.server.Start());
  EXPECT_TRUE(harness.server.IsRunning());
  harness.console->SendReadRequest(0, 32);
  EXPECT_EQ(ReceiveCount(*harness.console, 2).size(), 2u);
}

TEST(DiscServerLifecycle, TeardownReleasesAndSetupTakesANewSource) {
  MemorySource first(PatternBytes(4096, 1));
  MemorySource second(PatternBytes(4096, 2));
  ServerHarness harness;
  ASSERT_TRUE(harness.Begin(&first));
  EXPECT_TRUE(harness.server.Teardown());
  EXPECT_FALSE(harness.server.IsRunning());
  EXPECT_FALSE(harness.server.IsInitialised());

  second.Open("");
  ASSERT_TRUE(harness.Setup(&second));
  ASSERT_TRUE(harness.server.Start());
  harness.console = harness.OpenConsole("127.0.0.1");
  ASSERT_NE(harness.console, nullptr);
  harness.console->SendReadRequest(0, 32);
  const auto replies = ReceiveCount(*harness.console, 2);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].bytes[4], second.Bytes()[0]);
  EXPECT_TRUE(first.Reads().empty());
}

// Whether a bind to an address this computer lacks fails here. Wine binds
// such a socket to any address instead, so the failure cannot be played.
bool UnassignedAddressBindFails() {
  int error = 0;
  if (!StartNetworking(&error)) {
    return false;
  }
  bool fails = false;
  {
    UdpSocket socket;
    fails = socket.Open() && !socket.Bind({ParseIpv4Address("192.0.2.1"), 0});
  }
  EndNetworking();
  return fails;
}

TEST(DiscServerLifecycle, BindFailuresAreReportedAndHoldNothing) {
  HeldPort held;
  const bool unassignedFails = UnassignedAddressBindFails();
  const std::string port = std::to_string(held.port);
  struct Case {
    const char* address;
    int32_t port;
    std::string line;
    // What the hint on the next line must name for the user to act on it.
    std::vector<std::string> hint;
  };
  const Case cases[] = {
      {"127.0.0.1",
       held.port,
       "Error connecting to gamecube, please check that another loader is not currently "
       "running\n",
       {"Port " + port + " on 127.0.0.1 is in use", "\"PC Port\"", "/where/settings.ini"}},
      // A documentation address, never assigned to a machine.
      {"192.0.2.1",
       0,
       "Invalid address, address not avilable\n",
       {"no address 192.0.2.1", "\"PC Address\" in /where/settings.ini", "127.0.0.1"}},
      {"not an address",
       0,
       "Invalid address, address not avilable\n",
       {"\"not an address\", which is not an IPv4 address", "/where/settings.ini", "127.0.0.1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    if (std::string(c.address) == "192.0.2.1" && !unassignedFails) {
      std::printf("SKIP: a bind to 192.0.2.1 does not fail here (Wine binds any address)\n");
      continue;
    }
    MemorySource source(PatternBytes(4096));
    ServerHarness harness;
    harness.settings.SetFilePath("/where/settings.ini");
    harness.settings.Set("PC Address", c.address);
    harness.settings.SetInt("PC Port", c.port);
    const int descriptors = OpenHandleCount();
    EXPECT_FALSE(harness.Setup(&source));
    const std::string text = harness.log.Text();
    EXPECT_EQ(text.substr(0, c.line.size()), c.line);
    const std::string hint = text.substr(std::min(text.size(), c.line.size()));
    EXPECT_EQ(std::count(hint.begin(), hint.end(), '\n'), 1) << hint;
    for (const std::string& part : c.hint) {
      EXPECT_NE(hint.find(part), std::string::npos) << part << " not in " << hint;
    }
    EXPECT_EQ(harness.log.Failures(), text);
    EXPECT_FALSE(harness.server.IsInitialised());
    EXPECT_EQ(OpenHandleCount(), descriptors);
  }
}

TEST(DiscServerLifecycle, StopCutsPausesShortAndEndsTheRequestInProgress) {
  MemorySource source(PatternBytes(64 * 1024));
  ServerHarness harness;
  harness.settings.SetInt("Delay", 400);
  harness.settings.SetInt("Frequency", 1);
  ASSERT_TRUE(harness.Begin(&source));
  // 33 blocks, a pause after each but the first: 12.8 s unless cut short.
  harness.console->SendReadRequest(0, 32 * 1024);
  sim::Datagram first;
  ASSERT_TRUE(harness.console->Receive(&first, 5000));
  EXPECT_TRUE(harness.server.Stop());
  EXPECT_EQ(harness.log.Text(), "");
  EXPECT_FALSE(harness.server.IsRunning());
  // Block 1 may have gone out before the stop; nothing after it, no End.
  const auto rest = harness.console->ReceiveAll(200);
  ASSERT_LE(rest.size(), 1u);
  for (const auto& datagram : rest) {
    EXPECT_EQ(std::vector<uint8_t>(datagram.bytes.begin(), datagram.bytes.begin() + 4),
              Header(1, 1));
  }
}

TEST(DiscServerLifecycle, StopEndsAnUnpacedHugeRequestAtOnce) {
  MemorySource source(PatternBytes(64 * 1024));
  // A disc of unknown size, whose requests are served to their length.
  source.ClaimSize(0);
  ServerHarness harness;
  ASSERT_TRUE(harness.Begin(&source));
  // Some 2 GiB: seconds of datagrams if the request were sent to its end.
  harness.console->SendReadRequest(0, RequestHandler::kFirstRefusedLength - 32);
  sim::Datagram first;
  ASSERT_TRUE(harness.console->Receive(&first, 5000));
  EXPECT_TRUE(harness.server.Stop());
  EXPECT_FALSE(harness.server.IsRunning());
  EXPECT_EQ(harness.log.Text(), "");  // no time-out line
  for (const auto& datagram : harness.console->ReceiveAll(100)) {
    ASSERT_NE(datagram.bytes[0], 2) << "the request must not run to its End";
  }
}

TEST(DiscServerLifecycle, StopEndsALongPacedBurstAtOnce) {
  // One pause a minute after bursts of a million blocks: the stop comes
  // inside the first burst, and no End follows.
  MemorySource source(PatternBytes(64 * 1024));
  source.ClaimSize(0);
  ServerHarness harness;
  harness.settings.SetInt("Delay", 60000);
  harness.settings.SetInt("Frequency", 1 << 20);
  ASSERT_TRUE(harness.Begin(&source));
  harness.console->SendReadRequest(0, RequestHandler::kFirstRefusedLength - 32);
  sim::Datagram first;
  ASSERT_TRUE(harness.console->Receive(&first, 5000));
  EXPECT_TRUE(harness.server.Stop());
  EXPECT_FALSE(harness.server.IsRunning());
  EXPECT_EQ(harness.log.Text(), "");  // no time-out line
  for (const auto& datagram : harness.console->ReceiveAll(100)) {
    ASSERT_NE(datagram.bytes[0], 2) << "the request must not run to its End";
  }
}

TEST(DiscServerLifecycle, StopIsSeenThroughAFloodFromAnotherSender) {
  if (!SecondLoopbackSenderIsSeen()) {
    GTEST_SKIP() << kNoSecondLoopbackSender;
  }
  MemorySource source(PatternBytes(4096));
  ServerHarness harness;
  ASSERT_TRUE(harness.Begin(&source));
  auto stranger = harness.OpenConsole("127.0.0.2");
  ASSERT_NE(stranger, nullptr);
  std::atomic<bool> flooding{true};
  std::thread flood([&] {
    while (flooding) {
      stranger->SendReadRequest(0, 1024);
    }
  });
  ASSERT_TRUE(WaitUntil([&] { return harness.server.Statistics().ignoredDatagrams > 1000; }));
  EXPECT_TRUE(harness.server.Stop());
  EXPECT_FALSE(harness.server.IsRunning());
  flooding = false;
  flood.join();
  // No time-out line, and the stranger told once however often it asked.
  EXPECT_EQ(harness.log.Text(),
            "Read request from 127.0.0.2 ignored: \"GC Address\" is 127.0.0.1 (set it to "
            "127.0.0.2 in settings.ini if that is the console)\n");
}

TEST(DiscServerLifecycle, StopCutsACacheFillShort) {
  // 300 ms per MiB: a fill of the whole cache would outlast Stop's wait.
  constexpr int32_t kMiB = 1 << 20;
  constexpr auto kSlow = std::chrono::milliseconds(300);
  constexpr int32_t kCacheMiB = 4;
  struct Case {
    const char* name;
    int32_t fillOffset;  // 0: the worker's first fill
  };
  const Case cases[] = {{"the first fill", 0}, {"a fill for a read request", 4 * kMiB}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySource source(PatternBytes(10 * kMiB));
    ServerHarness harness;
    harness.settings.SetInt("Cache", kCacheMiB);
    if (c.fillOffset != 0) {
      ASSERT_TRUE(harness.Begin(&source));
      // Served after the first fill, which is then done.
      ASSERT_EQ(harness.ReadDisc(64, 64, {}, nullptr).size(), 64u);
      source.SetTimePerMiB(kSlow);
      // A request of a whole piece, whose own read takes 300 ms: the stop
      // lands in it however slow the machine.
      harness.console->SendReadRequest(c.fillOffset, kMiB);
    } else {
      source.SetTimePerMiB(kSlow);
      ASSERT_TRUE(harness.Begin(&source));
    }
    auto fillReads = [&] {
      int64_t asked = 0;
      for (const auto& [offset, length] : source.Reads()) {
        if (offset >= c.fillOffset && offset < c.fillOffset + kCacheMiB * kMiB) {
          asked += length;
        }
      }
      return asked;
    };
    ASSERT_TRUE(WaitUntil([&] { return fillReads() > 0; }));
    EXPECT_TRUE(harness.server.Stop());
    EXPECT_FALSE(harness.server.IsRunning());
    EXPECT_EQ(harness.log.Text(), "");  // no time-out line
    EXPECT_LT(fillReads(), kCacheMiB * kMiB);
    // The block that asked for the fill never went out, nor an End.
    EXPECT_TRUE(harness.console->ReceiveAll(100).empty());

    // The cut window holds nothing: a new worker's reads find the disc's bytes.
    source.SetTimePerMiB(std::chrono::microseconds(0));
    ASSERT_TRUE(harness.server.Start());
    const int32_t probe = c.fillOffset + 3 * kMiB / 2;
    harness.console->SendReadRequest(probe, 1024);
    const auto replies = ReceiveCount(*harness.console, 3);
    ASSERT_EQ(replies.size(), 3u);
    const auto disc = source.Bytes().begin() + probe;
    EXPECT_EQ(std::vector<uint8_t>(replies[0].bytes.begin() + 4, replies[0].bytes.end()),
              std::vector<uint8_t>(disc, disc + 1024));
  }
}

// A log pane that only keeps the text.
class TextPane : public LogPane {
 public:
  int32_t GetTextLength() override { return static_cast<int32_t>(text.size()); }
  void SetSelection(int32_t, int32_t) override {}
  void ReplaceSelection(const char* replacement, MessageKind) override { text += replacement; }
  void SetFocus() override {}
  void SetText(const char* newText) override { text = newText; }
  void RequestDrain() override {}
  std::string text;
};

TEST(DiscServerLifecycle, StopAfterEchoedRequestsEndsWithoutTimeout) {
  // The worker prints a mark for every request while the window's thread is
  // busy in Stop and drains nothing: the worker must not wait for it.
  SettingsStore settings;
  settings.Add("GC Address", "127.0.0.1");
  settings.Add("PC Address", "127.0.0.1");
  settings.AddInt("PC Port", 0);
  settings.AddInt("Echo", 1);
  MessageLog log;
  TextPane pane;
  log.AttachView(&pane);
  MemorySource source(PatternBytes(4096));
  source.Open("");
  {
    DiscServer server(log);
    ASSERT_TRUE(server.Setup(&source, ServerConfigFrom(settings)));
    ASSERT_TRUE(server.Start());
    sim::ConsoleSim console;
    sim::ConsoleSimOptions options;
    options.serverPort = server.BoundPort();
    ASSERT_TRUE(console.Open(options));
    for (int i = 0; i < 20; ++i) {
      console.SendReadRequest(0, 64);
    }
    ASSERT_EQ(ReceiveCount(console, 40).size(), 40u);
    EXPECT_TRUE(server.Stop());
    EXPECT_FALSE(server.IsRunning());
    server.Teardown();
  }
  log.DrainPending();
  EXPECT_EQ(pane.text, std::string(20, '.'));
  log.DetachView();
}

}  // namespace
}  // namespace tarnwick::test
