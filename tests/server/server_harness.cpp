#include "server/server_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "support/temp_dir.h"

namespace tarnwick::test {

MemorySource::MemorySource(std::vector<uint8_t> disc) : bytes(std::move(disc)) {}

bool MemorySource::Open(const char*) {
  isOpen = true;
  return true;
}

bool MemorySource::Close() {
  isOpen = false;
  return true;
}

int32_t MemorySource::GetSize() {
  if (!isOpen) {
    return -1;
  }
  return claimedSize >= 0 ? claimedSize : static_cast<int32_t>(bytes.size());
}

int32_t MemorySource::Read(void* buffer, int32_t offset, int32_t length) {
  bool fails = false;
  std::chrono::microseconds delay{0};
  {
    const std::lock_guard<std::mutex> guard(mutex);
    reads.emplace_back(offset, length);
    for (BadRange& bad : badRanges) {
      if (bad.timesLeft > 0 && offset < bad.to && int64_t{offset} + length > bad.from) {
        --bad.timesLeft;
        fails = true;
      }
    }
    delay = timePerMiB * std::max(length, 0) / (1 << 20);
  }
  std::this_thread::sleep_for(delay);
  if (!isOpen || buffer == nullptr || offset < 0 || length < 0) {
    return -1;
  }
  if (fails) {
    std::memset(buffer, kJunk, static_cast<size_t>(length));
    return -1;
  }
  if (static_cast<size_t>(offset) >= bytes.size()) {
    return 0;
  }
  const size_t count = std::min(static_cast<size_t>(length), bytes.size() - offset);
  std::memcpy(buffer, bytes.data() + offset, count);
  return static_cast<int32_t>(count);
}

std::vector<std::pair<int32_t, int32_t>> MemorySource::Reads() {
  const std::lock_guard<std::mutex> guard(mutex);
  return reads;
}

void MemorySource::FailBytes(int32_t from, int32_t to, int times) {
  const std::lock_guard<std::mutex> guard(mutex);
  badRanges.push_back(BadRange{from, to, times});
}

void MemorySource::HealAll() {
  const std::lock_guard<std::mutex> guard(mutex);
  badRanges.clear();
}

void MemorySource::SetTimePerMiB(std::chrono::microseconds perMiB) {
  const std::lock_guard<std::mutex> guard(mutex);
  timePerMiB = perMiB;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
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
  server.Stop();
  server.Teardown();
}

bool ServerHarness::Begin(ImageSource* source, bool start) {
  source->Open("");
  if (!server.Setup(source)) {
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
  options.localAddress = localAddress;
  options.serverAddress = "127.0.0.1";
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
    out.clear();
  }
  return out;
}

std::vector<sim::Datagram> ReceiveCount(sim::ConsoleSim& console, size_t count) {
  std::vector<sim::Datagram> received;
  sim::Datagram datagram;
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
  return {kind, 0, static_cast<uint8_t>(block >> 8), static_cast<uint8_t>(block & 0xFF)};
}

}  // namespace tarnwick::test
