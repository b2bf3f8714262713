// Replies go out from the address the console asked, on a server bound to every address.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/server_harness.h"
#include "support/network_namespace.h"

namespace tarnwick::test {
namespace {

// In a network namespace of the test's own, where every 127.x.y.z address is
// this computer's: a console at 127.0.0.1 reads from one of them through
// each send method, with losses so that resends are answered too. console-sim
// takes only datagrams from the address and port it sent to, as a console
// does, so a read succeeds only if every reply came from the address asked.
TEST(ReplySource, RepliesComeFromTheAddressTheConsoleAsked) {
  struct Case {
    const char* bound;  // "PC Address"
    const char* asked;  // where the console sends
  };
  const Case cases[] = {
      {"0.0.0.0", "127.0.0.5"},
      {"0.0.0.0", "127.0.0.1"},
      {"127.0.0.5", "127.0.0.5"},
  };
  std::string why;
  const NamespaceRun run = RunInNetworkNamespace(
      [&] {
        for (const Case& c : cases) {
          for (const SendMethod method :
               {SendMethod::Segments, SendMethod::Batch, SendMethod::Single}) {
            SCOPED_TRACE(std::string(c.bound) + " asked at " + c.asked + ", method " +
                         std::to_string(static_cast<int>(method)));
            MemorySource source(PatternBytes(64 * 1024));
            ServerHarness harness;
            harness.settings.Set("PC Address", c.bound);
            harness.server.StartSendsWith(method);
            ASSERT_TRUE(harness.Begin(&source));
            sim::ConsoleSimOptions options;
            options.serverAddress = c.asked;
            options.dropEvery = 5;
            options.replyTimeoutMs = 100;
            options.maxRetries = 3;
            sim::ReadStats stats;
            const std::vector<uint8_t> read =
                harness.ReadDisc(20 * 1024, 8 * 1024, options, &stats);
            const std::vector<uint8_t> disc(source.Bytes().begin(),
                                            source.Bytes().begin() + 20 * 1024);
            EXPECT_TRUE(read == disc) << read.size() << " bytes read";
            EXPECT_GT(stats.resends, 0u);
          }
        }
      },
      &why);
  if (run == NamespaceRun::Refused) {
    GTEST_SKIP() << why;
  }
  EXPECT_EQ(run, NamespaceRun::Passed) << why;
}

}  // namespace
}  // namespace tarnwick::test
