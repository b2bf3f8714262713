// The serving-control harness: its settings on 127.0.0.1 and disc reads through a new console-sim.
#include "control/control_harness.h"

#include <gtest/gtest.h>

#include <memory>

#include "console_sim.h"

namespace tarnwick::test {
namespace {

std::unique_ptr<sim::ConsoleSim> OpenConsole(uint16_t serverPort) {
  sim::ConsoleSimOptions options;
  options.localAddress = "127.0.0.1";
  options.serverAddress = "127.0.0.1";
  options.serverPort = serverPort;
  auto console = std::make_unique<sim::ConsoleSim>();
  if (!console->Open(options)) {
    ADD_FAILURE() << "console-sim: " << console->Error();
    return nullptr;
  }
  return console;
}

}  // namespace

ControlHarness::ControlHarness() {
  settings.Add("GC Address", "127.0.0.1");
  settings.Add("PC Address", "127.0.0.1");
  settings.AddInt("PC Port", 0);  // any free port
  settings.AddInt("Delay", 0);
  settings.AddInt("Cache", 1);
  settings.AddInt("Frequency", 16);
  settings.AddInt("Echo", 0);
}

std::vector<uint8_t> ControlHarness::Read(int32_t offset, int32_t length) {
  std::vector<uint8_t> out;
  // The setting asks for port 0, so the real port is known only from the running server and is
  // looked up on each call.
  const auto console = OpenConsole(control.Server().BoundPort());
  if (console == nullptr) {
    return out;
  }
  sim::ReadStats stats;
  if (!console->Read(offset, length, 16 * 1024, &out, &stats)) {
    ADD_FAILURE() << "console-sim: " << console->Error();
    // Drops a partial read, so the caller gets either a completed read or nothing.
    out.clear();
  }
  return out;
}

bool ControlHarness::SendEmptyDatagram() {
  const auto console = OpenConsole(control.Server().BoundPort());
  return console != nullptr && console->SendRaw(nullptr, 0);
}

}  // namespace tarnwick::test
