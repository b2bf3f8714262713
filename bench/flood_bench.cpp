// The console's read rate while other senders flood the server's port: a
// console-sim at 127.0.0.1 reads a disc in 64 KiB requests, first in quiet,
// then while threads send 12-byte read requests from 1,000 other loopback
// addresses (127.0.0.2 on) at fixed rates. With the default pace ("Delay" 20,
// "Frequency" 16) and without pauses ("Delay" 0). Beside it, the wake-ups of
// the idle worker under a flood, against the datagrams it took. Loopback only.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console_sim.h"
#include "control/server_settings.h"
#include "log/message_sink.h"
#include "server/disc_server.h"
#include "settings/setting_table.h"
#include "settings/settings_store.h"
#include "sources/image_source.h"
#include "system_probes.h"

namespace tarnwick {
namespace {

using Clock = std::chrono::steady_clock;
using bench::ContextSwitches;
using bench::ProcessorSeconds;
using bench::Tasks;

constexpr int32_t kDiscSize = 64 << 20;
constexpr int32_t kChunk = 64 * 1024;
constexpr int kSenderAddresses = 1000;
constexpr int kFloodThreads = 2;
constexpr double kTarget = 0.90;

class SilentSink : public MessageSink {
 public:
  bool Clear() override { return true; }
  bool Printf(const char*, ...) override { return true; }
  bool Fail(const char*, ...) override { return true; }
};

// A disc of patterned bytes in memory.
class PatternSource : public ImageSource {
 public:
  PatternSource() : bytes(kDiscSize) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      bytes[i] = static_cast<uint8_t>((i * 131u) >> 3);
    }
  }
  bool Open(const char*) override {
    isOpen = true;
    return true;
  }
  bool Close() override {
    isOpen = false;
    return true;
  }
  int32_t GetSize() override { return isOpen ? kDiscSize : -1; }
  int32_t Read(void* buffer, int32_t offset, int32_t length) override {
    if (!isOpen || buffer == nullptr || offset < 0 || length < 0) {
      return -1;
    }
    const int64_t count = std::clamp<int64_t>(int64_t{kDiscSize} - offset, 0, length);
    std::memcpy(buffer, bytes.data() + (count > 0 ? offset : 0), static_cast<size_t>(count));
    return static_cast<int32_t>(count);
  }
  const std::vector<uint8_t>& Bytes() const { return bytes; }

 private:
  std::vector<uint8_t> bytes;
};

// 127.0.0.2, 127.0.0.3, ... in network order, skipping .0 and .255.
uint32_t SenderAddress(int index) {
  const uint32_t host =
      0x7F000002u + static_cast<uint32_t>(index) + 2u * static_cast<uint32_t>((index + 2) / 254);
  return htonl(host);
}

// Sockets bound to the sender addresses, and threads that send from them in
// turn at `perSecond` datagrams a second in all, scheduled every millisecond.
class Flood {
 public:
  Flood(uint16_t serverPort, double perSecond) {
    for (int i = 0; i < kSenderAddresses; ++i) {
      const int handle = socket(AF_INET, SOCK_DGRAM, 0);
      sockaddr_in local{};
      local.sin_family = AF_INET;
      local.sin_addr.s_addr = SenderAddress(i);
      if (handle < 0 || bind(handle, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        std::fprintf(stderr, "flood bench: cannot bind a sender to 127.x address %d\n", i);
        if (handle >= 0) {
          close(handle);
        }
        continue;
      }
      sockets.push_back(handle);
    }
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    target.sin_port = htons(serverPort);
    if (perSecond <= 0 || sockets.empty()) {
      return;
    }
    for (int t = 0; t < kFloodThreads; ++t) {
      threads.emplace_back([this, t, perSecond] { Send(t, perSecond / kFloodThreads); });
    }
  }
  ~Flood() {
    running = false;
    for (std::thread& thread : threads) {
      thread.join();
    }
    for (const int handle : sockets) {
      close(handle);
    }
  }
  Flood(const Flood&) = delete;
  Flood& operator=(const Flood&) = delete;

  uint64_t Sent() const { return sent.load(); }

 private:
  void Send(int thread, double perSecond) {
    // A read request for 1 MiB at a random-looking offset, as a confused
    // client would send.
    uint8_t request[12] = {0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0x10, 0, 0};
    const auto begin = Clock::now();
    uint64_t done = 0;
    size_t next = static_cast<size_t>(thread);
    for (int64_t tick = 1; running; ++tick) {
      const auto due = static_cast<uint64_t>(perSecond * static_cast<double>(tick) / 1000.0);
      for (; done < due && running; ++done) {
        request[5] = static_cast<uint8_t>(done);
        sendto(sockets[next], request, sizeof request, 0,
               reinterpret_cast<const sockaddr*>(&target), sizeof target);
        next = (next + kFloodThreads) % sockets.size();
        sent.fetch_add(1, std::memory_order_relaxed);
      }
      std::this_thread::sleep_until(begin + std::chrono::milliseconds(tick));
    }
  }

  std::vector<int> sockets;
  sockaddr_in target{};
  std::atomic<bool> running{true};
  std::atomic<uint64_t> sent{0};
  std::vector<std::thread> threads;
};

struct Run {
  double bytesPerSecond = -1;   // -1: the read failed or delivered wrong bytes
  double floodPerSecond = 0;    // datagrams the flood sent, a second
  double ignoredPerSecond = 0;  // of them, those the server took and dropped
  uint64_t resends = 0;         // resend requests the console had to make
  uint64_t requests = 0;        // read requests, the re-asked ones included
};

// Reads `length` bytes from offset 0 while the flood runs at `perSecond`.
Run ReadDuringFlood(DiscServer& server, const PatternSource& source, int32_t length,
                    double perSecond) {
  Run run;
  Flood flood(server.BoundPort(), perSecond);
  // Let the flood reach its rate before the read starts.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  sim::ConsoleSim console;
  sim::ConsoleSimOptions options;
  options.serverPort = server.BoundPort();
  if (!console.Open(options)) {
    std::fprintf(stderr, "console-sim: %s\n", console.Error().c_str());
    return run;
  }
  const uint64_t sentBefore = flood.Sent();
  const uint64_t ignoredBefore = server.Statistics().ignoredDatagrams;
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(length));
  sim::ReadStats stats;
  const bool ok = console.Read(0, length, kChunk, &out, &stats);
  const uint64_t floodSent = flood.Sent() - sentBefore;
  const uint64_t ignored = server.Statistics().ignoredDatagrams - ignoredBefore;
  if (!ok || !std::equal(out.begin(), out.end(), source.Bytes().begin())) {
    std::fprintf(stderr, "console-sim read failed or differs: %s\n", console.Error().c_str());
    return run;
  }
  run.bytesPerSecond = static_cast<double>(length) / stats.seconds;
  run.floodPerSecond = static_cast<double>(floodSent) / stats.seconds;
  run.ignoredPerSecond = static_cast<double>(ignored) / stats.seconds;
  run.resends = stats.resends;
  run.requests = stats.requests;
  return run;
}

// The idle worker's wake-ups and processor time over two seconds of a flood
// at `perSecond`.
void MeasureIdleWorker(DiscServer& server, int workerTask, double perSecond) {
  constexpr int kSeconds = 2;
  Flood flood(server.BoundPort(), perSecond);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const uint64_t switchesBefore = ContextSwitches(workerTask);
  const double processorBefore = ProcessorSeconds(workerTask);
  const uint64_t ignoredBefore = server.Statistics().ignoredDatagrams;
  std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
  const double wakeUps =
      static_cast<double>(ContextSwitches(workerTask) - switchesBefore) / kSeconds;
  const double share = (ProcessorSeconds(workerTask) - processorBefore) / kSeconds;
  const double taken =
      static_cast<double>(server.Statistics().ignoredDatagrams - ignoredBefore) / kSeconds;
  std::printf(
      "  idle worker under a flood of %.0f/s: took %.0f/s, %.0f wake-ups/s (%.1f datagrams "
      "each), %.1f %% of a core (%.2f us a datagram)\n",
      perSecond, taken, wakeUps, wakeUps > 0 ? taken / wakeUps : 0.0, share * 100.0,
      taken > 0 ? share * 1e6 / taken : 0.0);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// One pace: the quiet rate, then each flood rate, taking turns with quiet
// reads so that both see the same machine; medians of three.
bool MeasurePace(SettingsStore& settings, DiscServer& server, const PatternSource& source,
                 int delay, int32_t length) {
  settings.SetInt("Delay", delay);
  server.UpdateLive(LiveConfigFrom(settings));
  const double floods[] = {10000, 50000, 100000};
  std::printf("\"Delay\" %d, \"Frequency\" 16: %d KiB requests, %d MiB a read, median of 3\n",
              delay, kChunk / 1024, length >> 20);
  bool met = true;
  for (const double perSecond : floods) {
    std::vector<double> quiet;
    std::vector<double> flooded;
    std::vector<double> sentRates;
    std::vector<double> ignoredRates;
    uint64_t resends = 0;
    uint64_t requests = 0;
    for (int round = 0; round < 3; ++round) {
      const Run calm = ReadDuringFlood(server, source, length, 0);
      const Run busy = ReadDuringFlood(server, source, length, perSecond);
      if (calm.bytesPerSecond < 0 || busy.bytesPerSecond < 0) {
        return false;
      }
      quiet.push_back(calm.bytesPerSecond);
      flooded.push_back(busy.bytesPerSecond);
      sentRates.push_back(busy.floodPerSecond);
      ignoredRates.push_back(busy.ignoredPerSecond);
      resends += busy.resends;
      requests += busy.requests;
    }
    const double ratio = Median(flooded) / Median(quiet);
    const bool counted = perSecond >= 50000;
    if (counted) {
      met = met && ratio >= kTarget;
    }
    std::printf(
        "  flood of %.0f/s (sent %.0f/s, server took %.0f/s): quiet %.3f MB/s, flooded %.3f "
        "MB/s, ratio %.3f%s; console re-asked %llu times in %llu requests\n",
        perSecond, Median(sentRates), Median(ignoredRates), Median(quiet) / 1e6,
        Median(flooded) / 1e6, ratio,
        counted ? (ratio >= kTarget ? " (target >= 0.90: met)" : " (target >= 0.90: MISSED)") : "",
        static_cast<unsigned long long>(resends), static_cast<unsigned long long>(requests));
  }
  return met;
}

int RunBench() {
  SettingsStore settings;
  AddDefaultSettings(settings);
  settings.Set("GC Address", "127.0.0.1");
  settings.Set("PC Address", "127.0.0.1");
  settings.SetInt("PC Port", 0);
  settings.SetInt("Echo", 0);
  SilentSink log;
  PatternSource source;
  source.Open("");
  DiscServer server(log);
  const std::set<int> tasksBefore = Tasks();
  if (!server.Setup(&source, tarnwick::ServerConfigFrom(settings)) || !server.Start()) {
    std::fprintf(stderr, "cannot start the server\n");
    return 1;
  }
  int workerTask = -1;
  for (const int task : Tasks()) {
    if (tasksBefore.count(task) == 0) {
      workerTask = task;
    }
  }
  std::printf("the idle worker, no console:\n");
  for (const double perSecond : {10000.0, 50000.0, 100000.0}) {
    MeasureIdleWorker(server, workerTask, perSecond);
  }
  // Some 3 s a read at the default pace; 64 MiB without pauses.
  const bool paced = MeasurePace(settings, server, source, 20, 2 << 20);
  const bool unpaced = MeasurePace(settings, server, source, 0, 64 << 20);
  server.Stop();
  server.Teardown();
  std::printf("flooded rate within 10 %% of the quiet one at 50,000/s and more: %s\n",
              paced && unpaced ? "met" : "MISSED");
  return 0;
}

}  // namespace
}  // namespace tarnwick

int main() {
  return tarnwick::RunBench();
}
