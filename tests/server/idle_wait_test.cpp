// The idle worker's wait on Linux: the receive is the wait, one call per request.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/send_calls.h"
#include "server/server_harness.h"

namespace tarnwick::test {
namespace {

// The system's own calls, counting the polls and, for every receive that may
// wait, how many datagrams it brought (0: a stop woke it).
class CountingCalls : public SendCalls {
 public:
  int ReceiveMessages(int socket, mmsghdr* messages, unsigned count, int flags) const override {
    const int got = SendCalls::ReceiveMessages(socket, messages, count, flags);
    if ((flags & MSG_DONTWAIT) == 0) {
      int datagrams = 0;
      for (int i = 0; i < got; ++i) {
        datagrams += messages[i].msg_hdr.msg_namelen > 0 ? 1 : 0;
      }
      const std::lock_guard<std::mutex> hold(lock);
      waits.push_back(datagrams);
    }
    return got;
  }
  int Poll(pollfd* entries, nfds_t count, const timespec* timeout) const override {
    ++polls;
    return SendCalls::Poll(entries, count, timeout);
  }
  std::vector<int> Waits() const {
    const std::lock_guard<std::mutex> hold(lock);
    return waits;
  }
  mutable std::atomic<int> polls{0};

 private:
  mutable std::mutex lock;
  mutable std::vector<int> waits;
};

// Sends a 32-byte read and takes its Data and End.
void PingPong(ServerHarness& harness) {
  ASSERT_TRUE(harness.console->SendReadRequest(0, 32));
  sim::Datagram reply;
  ASSERT_TRUE(harness.console->Receive(&reply, 5000));
  ASSERT_TRUE(harness.console->Receive(&reply, 5000));
  EXPECT_EQ(reply.bytes[0], 2);  // the End
}

// A request that waits when the worker comes to the socket is taken by the
// receive itself, and each request of a ping-pong costs one receive and no
// poll; a stop that finds the worker waiting ends its receive, which brings
// nothing (one that comes sooner ends the worker before it waits again).
TEST(IdleWait, EachRequestCostsOneReceiveAndNoPoll) {
  constexpr int kRequests = 6;
  MemorySource source(PatternBytes(4096));
  CountingCalls calls;
  ServerHarness harness;
  harness.server.UseSocketCalls(calls);
  ASSERT_TRUE(harness.Begin(&source, false));
  ASSERT_TRUE(harness.console->SendReadRequest(0, 32));  // waits for the worker
  ASSERT_TRUE(harness.server.Start());
  sim::Datagram reply;
  ASSERT_TRUE(harness.console->Receive(&reply, 5000));
  ASSERT_TRUE(harness.console->Receive(&reply, 5000));
  for (int i = 1; i < kRequests; ++i) {
    PingPong(harness);
  }
  EXPECT_TRUE(harness.server.Stop());
  EXPECT_FALSE(harness.server.IsRunning());
  EXPECT_EQ(harness.log.Text(), "");
  EXPECT_EQ(calls.polls.load(), 0);
  const std::vector<int> waits = calls.Waits();
  ASSERT_GE(waits.size(), 2u);
  // At most one per request (a look for a newer request may take one
  // without waiting), each with its datagram, and the one the stop ended.
  EXPECT_LE(waits.size(), static_cast<size_t>(kRequests + 1));
  EXPECT_EQ(waits.front(), 1) << "the waiting request was not taken by the first receive";
  for (size_t i = 0; i + 1 < waits.size(); ++i) {
    EXPECT_GE(waits[i], 1) << "receive " << i << " brought nothing";
  }
}

// After a stop that woke the idle worker, a new worker serves and waits
// again rather than finding its receive ended at once, over and over.
TEST(IdleWait, ARestartedWorkerServesAndWaitsAgain) {
  MemorySource source(PatternBytes(4096));
  CountingCalls calls;
  ServerHarness harness;
  harness.server.UseSocketCalls(calls);
  ASSERT_TRUE(harness.Begin(&source));
  const uint16_t port = harness.server.BoundPort();
  PingPong(harness);
  EXPECT_TRUE(harness.server.Stop());
  const size_t firstRun = calls.Waits().size();
  ASSERT_TRUE(harness.server.Start());
  EXPECT_EQ(harness.server.BoundPort(), port);
  PingPong(harness);
  // A worker whose receive ended at once would count thousands here.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(harness.server.Stop());
  EXPECT_EQ(harness.log.Text(), "");
  EXPECT_LE(calls.Waits().size() - firstRun, 3u);
  EXPECT_EQ(calls.polls.load(), 0);
}

}  // namespace
}  // namespace tarnwick::test
