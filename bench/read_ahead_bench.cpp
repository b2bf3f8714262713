// Reads sized to the request, over 127.0.0.1 with a plain client:
//  - scattered 2 KiB reads (p50, p90 of the round trip to the End) with
//    "Cache" 0 and 4, on a slow source (20 ms per MiB) and on the page cache;
//  - a sequential 32 MiB read with "Cache" 4: rate and peak memory;
//  - "Cache" 0 sequential beside a trivial server (one pread and one sendto
//    per datagram) read by the same client;
//  - heap allocations per datagram of the server's worker.
// Every byte is checked against the image's pattern.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "allocation_count.h"
#include "control/server_settings.h"
#include "loopback.h"
#include "pattern_file.h"
#include "server/disc_server.h"
#include "settings/settings_store.h"
#include "sources/image_file_source.h"
#include "support/recording_sink.h"
#include "support/slow_source.h"
#include "system_probes.h"

namespace {

using Clock = std::chrono::steady_clock;
using tarnwick::bench::Allocations;
using tarnwick::bench::ClientSocket;
using tarnwick::bench::CountAllocationsOnThisThread;
using tarnwick::bench::LoopbackAddress;
using tarnwick::bench::LoopbackSocket;
using tarnwick::bench::ReadRequest;

constexpr int32_t kMiB = 1 << 20;
constexpr int32_t kImageSize = 64 * kMiB;
constexpr int32_t kSequential = 32 * kMiB;
constexpr int32_t kChunk = kMiB;
constexpr int kScattered = 200;
constexpr auto kSlowPerMiB = std::chrono::milliseconds(20);

uint8_t PatternByte(uint32_t position) {
  return static_cast<uint8_t>((position * 2654435761u) >> 24);
}

bool WriteImage(const std::string& path) {
  return tarnwick::bench::WritePatternFile(path, kImageSize, [](uint64_t position) {
    return PatternByte(static_cast<uint32_t>(position));
  });
}

// The plain client of every figure: blocking receives that give up after a
// second, so that a lost datagram cannot hang the benchmark.
class Client {
 public:
  explicit Client(uint16_t serverPort) : handle(ClientSocket()), to(LoopbackAddress(serverPort)) {}
  ~Client() { close(handle); }

  // One read request, answered up to its End; false when a datagram was
  // lost or a byte is wrong.
  bool Read(int32_t offset, int32_t length) {
    const auto request = ReadRequest(static_cast<uint32_t>(offset), static_cast<uint32_t>(length));
    sendto(handle, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&to),
           sizeof to);
    int32_t received = 0;
    bool right = true;
    for (;;) {
      const ssize_t got = recv(handle, buffer, sizeof buffer, 0);
      if (got < 4) {
        return false;
      }
      if (buffer[0] == 2) {
        return right && received == length;
      }
      const int32_t block = (buffer[2] << 8) | buffer[3];
      const auto start = static_cast<uint32_t>(offset) + static_cast<uint32_t>(block) * 1024u;
      for (ssize_t i = 4; i < got; ++i) {
        right = right && buffer[i] == PatternByte(start + static_cast<uint32_t>(i - 4));
      }
      received += static_cast<int32_t>(got - 4);
    }
  }

 private:
  int handle = -1;
  sockaddr_in to;
  uint8_t buffer[2048] = {};
};

// A trivial server: for each read request one pread and one sendto per
// block, then the End; a resend gets nothing.
class TrivialServer {
 public:
  explicit TrivialServer(const std::string& image) : file(open(image.c_str(), O_RDONLY)) {
    handle = LoopbackSocket(&port);
    serving = std::thread([this] { Serve(); });
  }
  ~TrivialServer() {
    stop = true;
    const sockaddr_in self = LoopbackAddress(port);
    sendto(handle, "", 0, 0, reinterpret_cast<const sockaddr*>(&self), sizeof self);
    serving.join();
    close(handle);
    close(file);
  }
  uint16_t port = 0;

 private:
  void Serve() {
    CountAllocationsOnThisThread(false);
    uint8_t request[64];
    uint8_t datagram[1028];
    sockaddr_in from{};
    while (!stop) {
      socklen_t size = sizeof from;
      if (recvfrom(handle, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&from), &size) <
          12) {
        continue;
      }
      const auto offset = static_cast<int32_t>((uint32_t{request[4]} << 24) | (request[5] << 16) |
                                               (request[6] << 8) | request[7]);
      const uint32_t asked =
          (uint32_t{request[8]} << 24) | (request[9] << 16) | (request[10] << 8) | request[11];
      const auto length = static_cast<int32_t>((asked + 31u) & ~31u);
      int32_t block = 0;
      for (int32_t position = 0; position <= length; position += 1024, ++block) {
        const int32_t payload = std::min(length - position, 1024);
        datagram[0] = 1;
        datagram[1] = 0;
        datagram[2] = static_cast<uint8_t>(block >> 8);
        datagram[3] = static_cast<uint8_t>(block);
        if (payload > 0) {
          pread(file, datagram + 4, static_cast<size_t>(payload), offset + position);
        }
        sendto(handle, datagram, static_cast<size_t>(4 + payload), 0,
               reinterpret_cast<const sockaddr*>(&from), sizeof from);
      }
      datagram[0] = 2;
      datagram[2] = static_cast<uint8_t>((block - 1) >> 8);
      datagram[3] = static_cast<uint8_t>(block - 1);
      sendto(handle, datagram, 4, 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
    }
  }

  int file;
  int handle = -1;
  std::atomic<bool> stop{false};
  std::thread serving;
};

// Reads [0, kSequential) in requests of one chunk; bytes per second, -1 when
// a datagram was lost or a byte is wrong.
double SequentialRate(uint16_t port) {
  Client client(port);
  const auto begin = Clock::now();
  for (int32_t offset = 0; offset < kSequential; offset += kChunk) {
    if (!client.Read(offset, kChunk)) {
      return -1;
    }
  }
  return kSequential / std::chrono::duration<double>(Clock::now() - begin).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double Percentile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(share * values.size()))];
}

// A server on 127.0.0.1 serving `source` with "Cache" `cacheMiB`.
class Served {
 public:
  Served(tarnwick::ImageSource& source, int cacheMiB) : server(log) {
    tarnwick::AddDefaultSettings(settings);
    settings.Set("GC Address", "127.0.0.1");
    settings.Set("PC Address", "127.0.0.1");
    settings.SetInt("PC Port", 0);
    settings.SetInt("Delay", 0);
    settings.SetInt("Echo", 0);
    settings.SetInt("Cache", cacheMiB);
    started = server.Setup(&source, tarnwick::ServerConfigFrom(settings)) && server.Start();
  }
  ~Served() {
    server.Stop();
    server.Teardown();
  }
  uint16_t Port() const { return server.BoundPort(); }
  bool started = false;

 private:
  tarnwick::SettingsStore settings;
  tarnwick::test::RecordingSink log;
  tarnwick::DiscServer server;
};

struct Latency {
  double p50Ms = -1;
  double p90Ms = -1;
};

// Scattered 2 KiB reads at the same seeded offsets for every case; the first
// read (which may wait for the worker's first fill) is not timed.
Latency Scattered(tarnwick::ImageSource& source, int cacheMiB, uint64_t* datagrams) {
  Served served(source, cacheMiB);
  if (!served.started) {
    return {};
  }
  Client client(served.Port());
  if (!client.Read(0, 2048)) {
    return {};
  }
  std::mt19937 random(7);
  std::uniform_int_distribution<int32_t> slot(0, kImageSize / 2048 - 1);
  std::vector<double> times;
  for (int i = 0; i < kScattered; ++i) {
    const int32_t offset = slot(random) * 2048;
    const auto begin = Clock::now();
    if (!client.Read(offset, 2048)) {
      return {};
    }
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
  }
  *datagrams += kScattered * 4u;
  return {Percentile(times, 0.5), Percentile(times, 0.9)};
}

const char* Met(bool met) {
  return met ? "met" : "MISSED";
}

}  // namespace

int main() {
  CountAllocationsOnThisThread(false);  // only the server's worker is counted
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tarnwick-ra-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string image = (dir / "disc.iso").string();
  if (!WriteImage(image)) {
    std::fprintf(stderr, "cannot write %s\n", image.c_str());
    return 1;
  }
  tarnwick::ImageFileSource file;
  if (!file.Open(image.c_str())) {
    std::fprintf(stderr, "cannot open %s\n", image.c_str());
    return 1;
  }
  tarnwick::test::SlowSource slow(file, kSlowPerMiB);
  slow.Open("");
  const long long memoryBefore = tarnwick::bench::StatusKiB("self", "VmHWM");

  uint64_t datagrams = 0;
  const uint64_t allocationsBefore = Allocations();
  // Scattered reads, the two cache sizes taking turns on each source.
  const Latency slow0 = Scattered(slow, 0, &datagrams);
  const Latency slow4 = Scattered(slow, 4, &datagrams);
  const Latency page0 = Scattered(file, 0, &datagrams);
  const Latency page4 = Scattered(file, 4, &datagrams);

  // Sequential reads with "Cache" 4, and "Cache" 0 beside the trivial
  // server; five of each, taking turns, medians.
  std::vector<double> cache4;
  std::vector<double> cache0;
  std::vector<double> trivial;
  long long peakCache4 = -1;
  bool lost = false;
  {
    Served served4(file, 4);
    lost = lost || !served4.started || SequentialRate(served4.Port()) < 0;  // warms the page cache
    for (int run = 0; run < 5 && !lost; ++run) {
      cache4.push_back(SequentialRate(served4.Port()));
    }
    peakCache4 = tarnwick::bench::StatusKiB("self", "VmHWM");
  }
  {
    Served served0(file, 0);
    TrivialServer plain(image);
    lost = lost || !served0.started;
    for (int run = 0; run < 5 && !lost; ++run) {
      cache0.push_back(SequentialRate(served0.Port()));
      trivial.push_back(SequentialRate(plain.port));
    }
  }
  const uint64_t allocations = Allocations() - allocationsBefore;
  for (const double rate : cache4) {
    lost = lost || rate < 0;
  }
  for (const double rate : cache0) {
    lost = lost || rate < 0;
  }
  datagrams += (cache4.size() + 1 + cache0.size()) * (kSequential / kChunk) * (kChunk / 1024 + 2);
  file.Close();
  std::filesystem::remove_all(dir);

  if (slow0.p50Ms < 0 || slow4.p50Ms < 0 || page0.p50Ms < 0 || page4.p50Ms < 0 || lost) {
    std::fprintf(stderr, "a read lost datagrams or delivered wrong bytes\n");
    return 1;
  }
  std::printf("scattered 2 KiB reads (%d each), round trip to the End:\n", kScattered);
  const struct {
    const char* what;
    const Latency& zero;
    const Latency& four;
  } rows[] = {{"slow source (20 ms/MiB)", slow0, slow4}, {"page cache", page0, page4}};
  for (const auto& row : rows) {
    const double ratio = row.four.p50Ms / row.zero.p50Ms;
    std::printf(
        "  %s: Cache 0 p50 %.3f ms p90 %.3f ms; Cache 4 p50 %.3f ms p90 %.3f ms; "
        "Cache 4 / Cache 0 p50 %.2f (target <= 2.00: %s)\n",
        row.what, row.zero.p50Ms, row.zero.p90Ms, row.four.p50Ms, row.four.p90Ms, ratio,
        Met(ratio <= 2.0));
  }
  const double rate4 = Median(cache4);
  std::printf(
      "sequential %d MiB in 1 MiB requests, Cache 4: %.0f MB/s (median of 5); peak memory "
      "%lld KiB (%lld KiB before the servers)\n",
      kSequential / kMiB, rate4 / 1e6, peakCache4, memoryBefore);
  const double rate0 = Median(cache0);
  const double plainRate = Median(trivial);
  std::printf(
      "sequential %d MiB, Cache 0: %.0f MB/s; trivial server (pread + sendto per datagram) "
      "%.0f MB/s; ratio %.2f (target >= 1.00: %s)\n",
      kSequential / kMiB, rate0 / 1e6, plainRate / 1e6, rate0 / plainRate,
      Met(rate0 / plainRate >= 1.0));
  std::printf("heap allocations per datagram: %.4f (%llu in %llu datagrams, target 0: %s)\n",
              static_cast<double>(allocations) / static_cast<double>(datagrams),
              static_cast<unsigned long long>(allocations),
              static_cast<unsigned long long>(datagrams), Met(allocations == 0));
  std::printf("every byte verified against the image's pattern\n");
  return 0;
}
