// The server harness: a DiscServer on 127.0.0.1 at a free port, and consoles that read from it.
#include "server/server_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "support/temp_dir.h"

namespace tarnwick::test {

// Runs a disc server and simulated consoles over loopback for the server tests. The constructor
// fills in default settings, which a test may change before Begin sets the server up from them;
// consoles opened after that ask the server for its port. The receiving helpers wait up to five
// seconds for each expected datagram, then gather extras for 30 ms. The last two functions build
// raw datagrams to send or compare.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    // The condition is tested before the clock, so a zero timeout still tests it once, and one
    // that comes true during the last sleep still counts.
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

ServerHarness::ServerHarness() {
  settings.Add("GC Address", "127.0.0.1");
  settings.Add("PC Address", "127.0.0.1");
  settings.AddInt("PC Port", 0);  // any free port
  settings.AddInt("Delay", 0);
  settings.AddInt("Cache", 0);
  settings.AddInt("Frequency", 16);
  settings.AddInt("Echo", 0);
}

ServerHarness::~ServerHarness() {
  console.reset();
  // Also runs when a test has already stopped and torn down the server, or never began it, so both
  // calls must bear that.
  server.Stop();
  server.Teardown();
}

bool ServerHarness::Begin(ImageSource* source, bool start) {
  source->Open("");
  if (!Setup(source)) {
    ADD_FAILURE() << "Setup failed: " << log.Text();
    return false;
  }
  if (start && !server.Start()) {
    ADD_FAILURE() << "Start failed";
    return false;
  }
  console = OpenConsole("127.0.0.1");
  return console != nullptr;
}

std::unique_ptr<sim::ConsoleSim> ServerHarness::OpenConsole(const std::string& localAddress,
                                                            sim::ConsoleSimOptions options) {
  // Overwrites the caller's address and port; other options, such as dropEvery, are kept.
  options.localAddress = localAddress;
  // 127.0.0.1 unless the test asks another address (in a namespace of its own).
  options.serverPort = server.BoundPort();
  auto sim = std::make_unique<sim::ConsoleSim>();
  if (!sim->Open(options)) {
    ADD_FAILURE() << "console-sim: " << sim->Error();
    return nullptr;
  }
  return sim;
}

std::vector<uint8_t> ServerHarness::ReadDisc(int32_t length, int32_t chunk,
                                             sim::ConsoleSimOptions options,
                                             sim::ReadStats* stats) {
  std::vector<uint8_t> out;
  auto reader = OpenConsole("127.0.0.1", options);
  if (reader == nullptr) {
    return out;
  }
  out.reserve(static_cast<size_t>(length));
  if (!reader->Read(0, length, chunk, &out, stats)) {
    ADD_FAILURE() << "console-sim: " << reader->Error();
    // Drops a partial read, so a failed read is always empty.
    out.clear();
  }
  return out;
}

std::vector<sim::Datagram> ReceiveCount(sim::ConsoleSim& console, size_t count) {
  std::vector<sim::Datagram> received;
  sim::Datagram datagram;
  // The limit is per datagram, and a timeout returns a short list instead of failing the test.
  while (received.size() < count && console.Receive(&datagram, 5000)) {
    received.push_back(datagram);
  }
  for (auto& extra : console.ReceiveAll(30)) {
    received.push_back(std::move(extra));
  }
  return received;
}

std::vector<std::vector<uint8_t>> CollectUntilEnd(sim::ConsoleSim& console) {
  std::vector<std::vector<uint8_t>> received;
  sim::Datagram datagram;
  while (console.Receive(&datagram, 5000)) {
    received.push_back(datagram.bytes);
    // An End is four bytes of kind 2; without one, five seconds of silence end the loop.
    if (datagram.bytes.size() == 4 && datagram.bytes[0] == 2) {
      break;
    }
  }
  for (auto& extra : console.ReceiveAll(30)) {
    received.push_back(extra.bytes);
  }
  return received;
}

std::vector<uint8_t> Header(uint8_t kind, uint16_t block) {
  // High byte first: block 300 gives 1, 44.
  return {kind, 0, static_cast<uint8_t>(block >> 8), static_cast<uint8_t>(block & 0xFF)};
}

std::vector<uint8_t> ReadRequest(int32_t offset, uint32_t length, uint16_t bytes2to3) {
  // Unsigned, so that shifting a negative offset yields its plain two's complement bytes: -1 gives
  // four 0xFF.
  const auto o = static_cast<uint32_t>(offset);
  return {0,
          0,
          static_cast<uint8_t>(bytes2to3 >> 8),
          static_cast<uint8_t>(bytes2to3),
          static_cast<uint8_t>(o >> 24),
          static_cast<uint8_t>(o >> 16),
          static_cast<uint8_t>(o >> 8),
          static_cast<uint8_t>(o),
          static_cast<uint8_t>(length >> 24),
          static_cast<uint8_t>(length >> 16),
          static_cast<uint8_t>(length >> 8),
          static_cast<uint8_t>(length)};
}

}  // namespace tarnwick::test
