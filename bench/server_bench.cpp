// Serving speed over 127.0.0.1 against plain UDP in the same run:
//  - throughput of a whole 256 MiB image read with "Delay" 0, beside one
//    thread sending 1028-byte datagrams to a receiving thread;
//  - the median round trip of a 32-byte read, beside a plain ping-pong of the
//    same datagram sizes (12 bytes out, 36 and 4 bytes back);
//  - heap allocations per datagram while serving with "Echo" and "Debug
//    Mode" off.
#include <arpa/inet.h>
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
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "console_sim.h"
#include "log/message_sink.h"
#include "server/disc_server.h"
#include "settings/settings_store.h"
#include "sources/image_file_source.h"

namespace {

// Allocation counting: every allocation on a thread that has not opted out.
std::atomic<uint64_t> gAllocations{0};
thread_local bool tCountAllocations = true;

void* CountedAllocate(std::size_t size) {
  if (tCountAllocations) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
  }
  void* memory = std::malloc(size == 0 ? 1 : size);
  return memory;
}

}  // namespace

void* operator new(std::size_t size) {
  void* memory = CountedAllocate(size);
  if (memory == nullptr) {
    std::abort();
  }
  return memory;
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return CountedAllocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return CountedAllocate(size);
}
void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete[](void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
  std::free(memory);
}

namespace {

using Clock = std::chrono::steady_clock;
using tarnwick::sim::ConsoleSim;
using tarnwick::sim::ConsoleSimOptions;

constexpr int32_t kImageSize = 256 << 20;
constexpr int32_t kChunk = 1 << 20;
constexpr int kRoundTrips = 3000;

class SilentSink : public tarnwick::MessageSink {
 public:
  bool Clear() override { return true; }
  bool Printf(const char*, ...) override { return true; }
  bool Reserved1(int32_t) override { return false; }
  bool Reserved2(int32_t) override { return false; }
};

double Seconds(Clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

bool WriteImage(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return false;
  }
  std::vector<uint8_t> chunk(1 << 20);
  bool ok = true;
  for (int32_t done = 0; done < kImageSize && ok; done += static_cast<int32_t>(chunk.size())) {
    for (size_t i = 0; i < chunk.size(); ++i) {
      chunk[i] = static_cast<uint8_t>((done + static_cast<int32_t>(i)) * 131u >> 3);
    }
    ok = std::fwrite(chunk.data(), 1, chunk.size(), file) == chunk.size();
  }
  return std::fclose(file) == 0 && ok;
}

int LoopbackSocket(uint16_t* port) {
  const int handle = socket(AF_INET, SOCK_DGRAM, 0);
  int size = 8 << 20;
  setsockopt(handle, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
  setsockopt(handle, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length);
  *port = ntohs(address.sin_port);
  return handle;
}

sockaddr_in LoopbackAddress(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

// One thread sends the image's worth of 1028-byte datagrams in bursts of one
// chunk, each acknowledged by the receiver as a read request is answered, so
// that neither side loses datagrams to a full buffer. Bytes per second.
double RawThroughput() {
  uint16_t receiverPort = 0;
  uint16_t senderPort = 0;
  const int receiver = LoopbackSocket(&receiverPort);
  const int sender = LoopbackSocket(&senderPort);
  constexpr int kPerBurst = kChunk / 1024 + 2;
  constexpr int kBursts = kImageSize / kChunk;

  std::thread receiving([&] {
    uint8_t buffer[2048];
    const sockaddr_in back = LoopbackAddress(senderPort);
    for (int burst = 0; burst < kBursts; ++burst) {
      for (int i = 0; i < kPerBurst; ++i) {
        recv(receiver, buffer, sizeof buffer, 0);
      }
      sendto(receiver, buffer, 12, 0, reinterpret_cast<const sockaddr*>(&back), sizeof back);
    }
  });
  uint8_t datagram[1028] = {1, 0};
  uint8_t ack[64];
  const sockaddr_in to = LoopbackAddress(receiverPort);
  const auto begin = Clock::now();
  for (int burst = 0; burst < kBursts; ++burst) {
    for (int i = 0; i < kPerBurst; ++i) {
      sendto(sender, datagram, sizeof datagram, 0, reinterpret_cast<const sockaddr*>(&to),
             sizeof to);
    }
    recv(sender, ack, sizeof ack, 0);
  }
  const double seconds = Seconds(Clock::now() - begin);
  receiving.join();
  close(receiver);
  close(sender);
  return kImageSize / seconds;
}

// Median microseconds of a 12-byte datagram answered with 36 and 4 bytes.
double RawRoundTrip() {
  uint16_t serverPort = 0;
  uint16_t clientPort = 0;
  const int server = LoopbackSocket(&serverPort);
  const int client = LoopbackSocket(&clientPort);
  std::thread answering([&] {
    uint8_t buffer[2048];
    sockaddr_in from{};
    for (int i = 0; i < kRoundTrips; ++i) {
      socklen_t length = sizeof from;
      recvfrom(server, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
      sendto(server, buffer, 36, 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
      sendto(server, buffer, 4, 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
    }
  });
  const sockaddr_in to = LoopbackAddress(serverPort);
  std::vector<double> times;
  uint8_t request[12] = {};
  uint8_t reply[2048];
  for (int i = 0; i < kRoundTrips; ++i) {
    const auto begin = Clock::now();
    sendto(client, request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    recv(client, reply, sizeof reply, 0);
    recv(client, reply, sizeof reply, 0);
    times.push_back(Seconds(Clock::now() - begin) * 1e6);
  }
  answering.join();
  close(server);
  close(client);
  std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
  return times[times.size() / 2];
}

double ServerRoundTrip(ConsoleSim& console) {
  std::vector<double> times;
  tarnwick::sim::Datagram datagram;
  for (int i = 0; i < kRoundTrips; ++i) {
    const auto begin = Clock::now();
    console.SendReadRequest(4096, 32);
    console.Receive(&datagram, 1000);
    console.Receive(&datagram, 1000);
    times.push_back(Seconds(Clock::now() - begin) * 1e6);
  }
  std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  tCountAllocations = false;  // only the server's worker is counted
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tarnwick-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string image = (dir / "disc.iso").string();
  if (!WriteImage(image)) {
    std::fprintf(stderr, "cannot write %s\n", image.c_str());
    return 1;
  }

  tarnwick::SettingsStore settings;
  tarnwick::AddDefaultSettings(settings);
  settings.Set("GC Address", "127.0.0.1");
  settings.Set("PC Address", "127.0.0.1");
  settings.SetInt("PC Port", 0);
  settings.SetInt("Delay", 0);
  settings.SetInt("Echo", 0);
  SilentSink log;
  tarnwick::ImageFileSource source;
  tarnwick::DiscServer server(settings, log);
  ConsoleSim console;
  ConsoleSimOptions options;
  if (!source.Open(image.c_str()) || !server.Setup(&source) || !server.Start()) {
    std::fprintf(stderr, "cannot start the server\n");
    return 1;
  }
  options.serverPort = server.BoundPort();
  if (!console.Open(options)) {
    std::fprintf(stderr, "console-sim: %s\n", console.Error().c_str());
    return 1;
  }

  // Warm the page cache and both paths, then measure.
  std::vector<uint8_t> out;
  out.reserve(kImageSize);
  tarnwick::sim::ReadStats stats;
  console.Read(0, 16 << 20, kChunk, &out, &stats);
  out.clear();
  stats = {};
  const uint64_t allocationsBefore = gAllocations.load();
  const bool ok = console.Read(0, kImageSize, kChunk, &out, &stats);
  const uint64_t allocations = gAllocations.load() - allocationsBefore;
  const double served = kImageSize / stats.seconds;
  const double raw = RawThroughput();
  // Each request of one chunk is answered with chunk/1024 + 1 Data datagrams
  // and one End datagram; resends with two.
  const uint64_t datagrams = stats.requests * (kChunk / 1024 + 2) + stats.resends * 2;

  const double serverTrip = ServerRoundTrip(console);
  const double rawTrip = RawRoundTrip();

  server.Stop();
  server.Teardown();
  source.Close();
  std::filesystem::remove_all(dir);

  if (!ok) {
    std::fprintf(stderr, "read failed: %s\n", console.Error().c_str());
    return 1;
  }
  std::printf(
      "throughput: server %.0f MB/s (%llu resends), raw UDP %.0f MB/s, ratio %.2f "
      "(target >= 0.80)\n",
      served / 1e6, static_cast<unsigned long long>(stats.resends), raw / 1e6, served / raw);
  std::printf(
      "round trip of a 32-byte read: server median %.1f us, raw ping-pong %.1f us, "
      "ratio %.2f (target <= 1.30)\n",
      serverTrip, rawTrip, serverTrip / rawTrip);
  std::printf(
      "heap allocations per datagram while serving: %.4f (%llu in %llu datagrams, "
      "target 0)\n",
      static_cast<double>(allocations) / static_cast<double>(datagrams),
      static_cast<unsigned long long>(allocations), static_cast<unsigned long long>(datagrams));
  return 0;
}
