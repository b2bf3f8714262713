// Serving speed over 127.0.0.1 against plain UDP in the same run:
//  - throughput of a whole 256 MiB image read with "Delay" 0, beside one
//    thread sending 1028-byte datagrams to a receiving thread;
//  - the median round trip of a 32-byte read, beside a plain ping-pong of the
//    same datagram sizes (12 bytes out, 36 and 4 bytes back);
//  - the same average rates with "Even Pacing": the rate and the spread of
//    the gaps between datagrams;
//  - heap allocations per datagram while serving with "Echo" and "Debug
//    Mode" off;
//  - the idle worker's wake-ups and processor time over ten seconds.
#include <netinet/in.h>
#include <netinet/udp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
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

#include "allocation_count.h"
#include "console_sim.h"
#include "control/server_settings.h"
#include "loopback.h"
#include "pattern_file.h"
#include "server/disc_server.h"
#include "settings/settings_store.h"
#include "sources/image_file_source.h"
#include "support/recording_sink.h"
#include "system_probes.h"

namespace {

using Clock = std::chrono::steady_clock;
using tarnwick::bench::Allocations;
using tarnwick::bench::ClientSocket;
using tarnwick::bench::ContextSwitches;
using tarnwick::bench::CountAllocationsOnThisThread;
using tarnwick::bench::LoopbackAddress;
using tarnwick::bench::LoopbackSocket;
using tarnwick::bench::ProcessorSeconds;
using tarnwick::bench::ReadRequest;
using tarnwick::bench::Tasks;
using tarnwick::sim::ConsoleSim;
using tarnwick::sim::ConsoleSimOptions;

constexpr int32_t kImageSize = 256 << 20;
constexpr int32_t kChunk = 1 << 20;
constexpr int kRoundTrips = 4000;
constexpr int kRounds = 8;

double Seconds(Clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

bool WriteImage(const std::string& path) {
  return tarnwick::bench::WritePatternFile(path, kImageSize, [](uint64_t position) {
    return static_cast<uint8_t>(static_cast<uint32_t>(position) * 131u >> 3);
  });
}

bool Matches(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return false;
  }
  std::vector<uint8_t> expected(bytes.size());
  const bool read = std::fread(expected.data(), 1, expected.size(), file) == expected.size();
  std::fclose(file);
  return read && expected == bytes;
}

// The client side runs on one processor and the serving side on another, the
// server's worker and the plain UDP peers alike, so that the scheduler places
// both measurements the same way. Machines with one processor skip this.
int gClientCpu = -1;
int gServingCpu = -1;

void PickProcessors() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
    return;
  }
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) {
      (gClientCpu < 0 ? gClientCpu : gServingCpu) = cpu;
      if (gServingCpu >= 0) {
        return;
      }
    }
  }
  gClientCpu = -1;
}

void PinThisThread(int cpu) {
  if (cpu < 0 || gServingCpu < 0) {
    return;
  }
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

#ifndef UDP_SEGMENT
#define UDP_SEGMENT 103
#endif

// How the raw sender puts out its 1028-byte datagrams: one sendto each,
// sendmmsg in batches of 64, or UDP segmentation offload of 63 per sendmsg.
enum class RawSend { Sendto, Sendmmsg, Segments };

// Sends `count` 1028-byte datagrams from `datagrams` (at least 64 of them laid
// out back to back) to `to` in the way `how` names.
void SendRaw(int sender, RawSend how, const uint8_t* datagrams, int count, const sockaddr_in& to) {
  constexpr int kSize = 1028;
  if (how == RawSend::Sendto) {
    for (int i = 0; i < count; ++i) {
      sendto(sender, datagrams, kSize, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    return;
  }
  if (how == RawSend::Sendmmsg) {
    mmsghdr messages[64];
    iovec parts[64];
    for (int i = 0; i < 64; ++i) {
      parts[i] = {const_cast<uint8_t*>(datagrams + i * kSize), kSize};
      messages[i] = {};
      messages[i].msg_hdr.msg_name = const_cast<sockaddr_in*>(&to);
      messages[i].msg_hdr.msg_namelen = sizeof to;
      messages[i].msg_hdr.msg_iov = &parts[i];
      messages[i].msg_hdr.msg_iovlen = 1;
    }
    for (int done = 0; done < count;) {
      const int sent =
          sendmmsg(sender, messages, static_cast<unsigned>(std::min(64, count - done)), 0);
      done += sent > 0 ? sent : 1;
    }
    return;
  }
  for (int done = 0; done < count;) {
    const int now = std::min(63, count - done);
    iovec part{const_cast<uint8_t*>(datagrams), static_cast<size_t>(now * kSize)};
    alignas(cmsghdr) uint8_t control[CMSG_SPACE(sizeof(uint16_t))] = {};
    msghdr message{};
    message.msg_name = const_cast<sockaddr_in*>(&to);
    message.msg_namelen = sizeof to;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_UDP;
    header->cmsg_type = UDP_SEGMENT;
    header->cmsg_len = CMSG_LEN(sizeof(uint16_t));
    const uint16_t size = kSize;
    std::memcpy(CMSG_DATA(header), &size, sizeof size);
    sendmsg(sender, &message, 0);
    done += now;
  }
}

// A sending thread streams the image's worth of 1028-byte datagrams to the
// receiving client in bursts of one chunk, each acknowledged as a read request
// is answered, so that no datagram is lost to a full buffer. Bytes per second.
double RawThroughput(RawSend how) {
  uint16_t receiverPort = 0;
  uint16_t senderPort = 0;
  const int receiver = LoopbackSocket(&receiverPort);
  const int sender = LoopbackSocket(&senderPort);
  constexpr int kPerBurst = kChunk / 1024 + 2;
  constexpr int kBursts = kImageSize / kChunk;

  std::thread sending([&] {
    PinThisThread(gServingCpu);
    std::vector<uint8_t> datagrams(64 * 1028, 0);
    for (int i = 0; i < 64; ++i) {
      datagrams[static_cast<size_t>(i) * 1028] = 1;
    }
    uint8_t ack[64];
    const sockaddr_in to = LoopbackAddress(receiverPort);
    for (int burst = 0; burst < kBursts; ++burst) {
      recv(sender, ack, sizeof ack, 0);
      SendRaw(sender, how, datagrams.data(), kPerBurst, to);
    }
  });
  uint8_t buffer[2048];
  const sockaddr_in back = LoopbackAddress(senderPort);
  const auto begin = Clock::now();
  for (int burst = 0; burst < kBursts; ++burst) {
    sendto(receiver, buffer, 12, 0, reinterpret_cast<const sockaddr*>(&back), sizeof back);
    for (int i = 0; i < kPerBurst; ++i) {
      recv(receiver, buffer, sizeof buffer, 0);
    }
  }
  const double seconds = Seconds(Clock::now() - begin);
  sending.join();
  close(receiver);
  close(sender);
  return kImageSize / seconds;
}

// The pacing of one "Delay"/"Frequency" pair: a request of `bursts` pauses'
// worth of blocks, timed from the request to its End; the rate it got over the
// rate the settings imply (1024 x Frequency bytes every Delay ms), and the
// spread of the periods between the first datagrams of successive bursts.
struct Pacing {
  double ratio = 0;
  double meanPeriodMs = 0;
  double jitterMs = 0;  // standard deviation of the burst periods
};

// With `even`, "Even Pacing" is on and the periods are those between
// successive Data datagrams.
Pacing MeasurePacing(tarnwick::SettingsStore& settings, tarnwick::DiscServer& server, int delay,
                     int frequency, int bursts, bool even = false) {
  const uint16_t serverPort = server.BoundPort();
  settings.SetInt("Delay", delay);
  settings.SetInt("Frequency", frequency);
  settings.SetInt("Even Pacing", even ? 1 : 0);
  server.UpdateLive(tarnwick::LiveConfigFrom(settings));
  // Blocks 0 to frequency x bursts; pauses after every frequency-th, the last
  // one before the empty closing block.
  const int32_t length = frequency * 1024 * bursts;
  const int client = ClientSocket();
  const sockaddr_in to = LoopbackAddress(serverPort);
  const auto request = ReadRequest(0, static_cast<uint32_t>(length));
  std::vector<Clock::time_point> burstStarts;
  burstStarts.reserve(static_cast<size_t>(bursts) + 1);
  uint8_t buffer[2048];
  const auto begin = Clock::now();
  sendto(client, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&to),
         sizeof to);
  for (;;) {
    const ssize_t got = recv(client, buffer, sizeof buffer, 0);
    if (got < 4) {
      break;  // lost: the figures show it
    }
    if (buffer[0] == 2) {
      break;
    }
    const int block = (buffer[2] << 8) | buffer[3];
    if (even || (block > 0 && (block - 1) % frequency == 0)) {
      burstStarts.push_back(Clock::now());
    }
  }
  const double seconds = Seconds(Clock::now() - begin);
  close(client);
  Pacing pacing;
  pacing.ratio = bursts * delay / 1000.0 / seconds;
  std::vector<double> periods;
  for (size_t i = 1; i < burstStarts.size(); ++i) {
    periods.push_back(Seconds(burstStarts[i] - burstStarts[i - 1]) * 1e3);
  }
  if (!periods.empty()) {
    double sum = 0;
    for (const double period : periods) {
      sum += period;
    }
    pacing.meanPeriodMs = sum / static_cast<double>(periods.size());
    double squares = 0;
    for (const double period : periods) {
      squares += (period - pacing.meanPeriodMs) * (period - pacing.meanPeriodMs);
    }
    pacing.jitterMs = std::sqrt(squares / static_cast<double>(periods.size()));
  }
  settings.SetInt("Delay", 0);
  settings.SetInt("Even Pacing", 0);
  server.UpdateLive(tarnwick::LiveConfigFrom(settings));
  return pacing;
}

const char* Met(bool met) {
  return met ? "met" : "MISSED";
}

// Reads the whole image from the server in read requests of one chunk with a
// plain blocking client, receiving exactly as the raw receiver does, and puts
// the payloads into `out`. Bytes per second, or -1 when a datagram was lost.
double ServerThroughput(uint16_t serverPort, std::vector<uint8_t>* out) {
  const int client = ClientSocket();
  const sockaddr_in to = LoopbackAddress(serverPort);
  constexpr int kPerRequest = kChunk / 1024 + 2;
  uint8_t buffer[2048];
  bool lost = false;
  const auto begin = Clock::now();
  for (int32_t offset = 0; offset < kImageSize && !lost; offset += kChunk) {
    const auto request = ReadRequest(static_cast<uint32_t>(offset), kChunk);
    sendto(client, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&to),
           sizeof to);
    for (int i = 0; i < kPerRequest; ++i) {
      const ssize_t length = recv(client, buffer, sizeof buffer, 0);
      if (length < 4) {
        lost = true;
        break;
      }
      const size_t position = static_cast<size_t>(offset) + ((buffer[2] << 8) | buffer[3]) * 1024u;
      if (buffer[0] == 1 && position + static_cast<size_t>(length - 4) <= out->size()) {
        std::memcpy(out->data() + position, buffer + 4, static_cast<size_t>(length - 4));
      }
    }
  }
  const double seconds = Seconds(Clock::now() - begin);
  close(client);
  return lost ? -1 : kImageSize / seconds;
}

double Median3(double a, double b, double c) {
  return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// Round trips of a 12-byte datagram answered with two datagrams, timed from a
// plain blocking client socket, so that the server and the raw ping-pong are
// measured by the same client. Microseconds, appended to `times`.
void TimeRoundTrips(uint16_t serverPort, const uint8_t* request, int count,
                    std::vector<double>* times) {
  const int client = ClientSocket();
  const sockaddr_in to = LoopbackAddress(serverPort);
  uint8_t reply[2048];
  for (int i = 0; i < count; ++i) {
    const auto begin = Clock::now();
    sendto(client, request, 12, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    recv(client, reply, sizeof reply, 0);
    recv(client, reply, sizeof reply, 0);
    times->push_back(Seconds(Clock::now() - begin) * 1e6);
  }
  close(client);
}

double Median(std::vector<double> times) {
  std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
  return times[times.size() / 2];
}

// A plain UDP peer that answers every datagram with 36 and then 4 bytes.
class PingPongPeer {
 public:
  PingPongPeer() : handle(LoopbackSocket(&port)), answering([this] { Answer(); }) {}
  ~PingPongPeer() {
    stop = true;
    const sockaddr_in self = LoopbackAddress(port);
    sendto(handle, "", 0, 0, reinterpret_cast<const sockaddr*>(&self), sizeof self);
    answering.join();
    close(handle);
  }
  uint16_t port = 0;

 private:
  void Answer() {
    PinThisThread(gServingCpu);
    uint8_t buffer[2048];
    sockaddr_in from{};
    while (!stop) {
      socklen_t length = sizeof from;
      if (recvfrom(handle, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length) <=
          0) {
        continue;
      }
      sendto(handle, buffer, 36, 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
      sendto(handle, buffer, 4, 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
    }
  }
  int handle;
  std::atomic<bool> stop{false};
  std::thread answering;
};

}  // namespace

int main() {
  CountAllocationsOnThisThread(false);  // only the server's worker is counted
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
  tarnwick::test::RecordingSink log;
  tarnwick::ImageFileSource source;
  tarnwick::DiscServer server(log);
  ConsoleSim console;
  ConsoleSimOptions options;
  // The worker takes the processor of the thread that starts it.
  PickProcessors();
  PinThisThread(gServingCpu);
  const std::set<int> tasksBefore = Tasks();
  const bool started = source.Open(image.c_str()) &&
                       server.Setup(&source, tarnwick::ServerConfigFrom(settings)) &&
                       server.Start();
  int workerTask = -1;
  for (const int task : Tasks()) {
    if (tasksBefore.count(task) == 0) {
      workerTask = task;
    }
  }
  PinThisThread(gClientCpu);
  if (!started) {
    std::fprintf(stderr, "cannot start the server\n");
    return 1;
  }
  options.serverPort = server.BoundPort();
  if (!console.Open(options)) {
    std::fprintf(stderr, "console-sim: %s\n", console.Error().c_str());
    return 1;
  }

  // A whole read through console-sim, checked byte for byte, warms the page
  // cache and both paths.
  std::vector<uint8_t> out;
  out.reserve(kImageSize);
  tarnwick::sim::ReadStats stats;
  const bool ok = console.Read(0, kImageSize, kChunk, &out, &stats) &&
                  std::filesystem::file_size(image) == out.size() && Matches(image, out);

  // Three timed reads each, taking turns with the raw baseline; medians.
  std::vector<uint8_t> served(kImageSize);
  double servedRates[3];
  double rawRates[3];
  double batchRates[3];
  double segmentRates[3];
  uint64_t allocations = 0;
  for (int run = 0; run < 3; ++run) {
    const uint64_t allocationsBefore = Allocations();
    servedRates[run] = ServerThroughput(server.BoundPort(), &served);
    allocations += Allocations() - allocationsBefore;
    rawRates[run] = RawThroughput(RawSend::Sendto);
    batchRates[run] = RawThroughput(RawSend::Sendmmsg);
    segmentRates[run] = RawThroughput(RawSend::Segments);
  }
  const bool servedOk = served == out;
  const double servedRate = Median3(servedRates[0], servedRates[1], servedRates[2]);
  const double raw = Median3(rawRates[0], rawRates[1], rawRates[2]);
  const double batch = Median3(batchRates[0], batchRates[1], batchRates[2]);
  const double segments = Median3(segmentRates[0], segmentRates[1], segmentRates[2]);
  const tarnwick::SendMethod method = server.SendMethodInUse();

  // Pacing: some 1.5 s of each pair.
  const Pacing pacing11 = MeasurePacing(settings, server, 1, 1, 1500);
  const Pacing pacing54 = MeasurePacing(settings, server, 5, 4, 300);
  const Pacing pacing2016 = MeasurePacing(settings, server, 20, 16, 75);
  // The same average rates with the blocks evenly spaced.
  const Pacing even54 = MeasurePacing(settings, server, 5, 4, 300, true);
  const Pacing even2016 = MeasurePacing(settings, server, 20, 16, 75, true);
  // Each request of one chunk is answered with chunk/1024 + 1 Data datagrams
  // and one End datagram.
  const uint64_t datagrams = 3ull * (kImageSize / kChunk) * (kChunk / 1024 + 2);

  // The two round trips take turns, so that both see the same machine.
  const uint8_t request[12] = {0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, 32};
  std::vector<double> serverTimes;
  std::vector<double> rawTimes;
  {
    PingPongPeer peer;
    for (int round = 0; round < kRounds; ++round) {
      TimeRoundTrips(server.BoundPort(), request, kRoundTrips / kRounds, &serverTimes);
      TimeRoundTrips(peer.port, request, kRoundTrips / kRounds, &rawTimes);
    }
  }
  const double serverTrip = Median(serverTimes);
  const double rawTrip = Median(rawTimes);

  // The worker with nobody reading.
  constexpr int kIdleSeconds = 10;
  const uint64_t switchesBefore = ContextSwitches(workerTask);
  const double processorBefore = ProcessorSeconds(workerTask);
  std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
  const uint64_t idleWakeUps = ContextSwitches(workerTask) - switchesBefore;
  const double idleShare = (ProcessorSeconds(workerTask) - processorBefore) / kIdleSeconds;

  server.Stop();
  server.Teardown();
  source.Close();
  std::filesystem::remove_all(dir);

  if (!ok) {
    std::fprintf(stderr, "console-sim read failed or differs: %s\n", console.Error().c_str());
    return 1;
  }
  if (servedRate < 0 || !servedOk) {
    std::fprintf(stderr, "a timed read lost datagrams or delivered wrong bytes\n");
    return 1;
  }
  static const char* const kMethods[] = {"segmentation offload", "sendmmsg", "sendto"};
  std::printf("throughput of a 256 MiB read with \"Delay\" 0 (server sends by %s):\n",
              kMethods[static_cast<int>(method)]);
  std::printf("  server %.0f MB/s; plain sendto %.0f MB/s, sendmmsg 64 %.0f MB/s, GSO %.0f MB/s\n",
              servedRate / 1e6, raw / 1e6, batch / 1e6, segments / 1e6);
  std::printf(
      "  server / sendto %.2f (target >= 3.00: %s), server / GSO %.2f (target >= 0.70: %s)\n",
      servedRate / raw, Met(servedRate / raw >= 3.0), servedRate / segments,
      Met(servedRate / segments >= 0.7));
  std::printf("  sendmmsg / sendto %.2f, GSO / sendto %.2f\n", batch / raw, segments / raw);
  const struct {
    const char* what;
    const Pacing& pacing;
    double target;
  } pacings[] = {{"1/1", pacing11, 0.97}, {"5/4", pacing54, 0.99}, {"20/16", pacing2016, 0.99}};
  for (const auto& row : pacings) {
    std::printf(
        "pacing Delay/Frequency %s: measured / implied rate %.3f (target >= %.2f: %s), burst "
        "period %.3f ms, jitter %.3f ms\n",
        row.what, row.pacing.ratio, row.target, Met(row.pacing.ratio >= row.target),
        row.pacing.meanPeriodMs, row.pacing.jitterMs);
  }
  const struct {
    const char* what;
    const Pacing& pacing;
  } evens[] = {{"5/4", even54}, {"20/16", even2016}};
  for (const auto& row : evens) {
    std::printf(
        "even pacing Delay/Frequency %s: measured / implied rate %.3f, datagram gap %.3f ms, "
        "jitter %.3f ms\n",
        row.what, row.pacing.ratio, row.pacing.meanPeriodMs, row.pacing.jitterMs);
  }
  std::printf(
      "round trip of a 32-byte read: server median %.1f us, raw ping-pong %.1f us, "
      "ratio %.2f (target <= 1.10: %s)\n",
      serverTrip, rawTrip, serverTrip / rawTrip, Met(serverTrip / rawTrip <= 1.10));
  std::printf(
      "heap allocations per datagram while serving: %.4f (%llu in %llu datagrams, "
      "target 0: %s)\n",
      static_cast<double>(allocations) / static_cast<double>(datagrams),
      static_cast<unsigned long long>(allocations), static_cast<unsigned long long>(datagrams),
      Met(allocations == 0));
  std::printf(
      "idle worker over %d s: %llu wake-ups, %.3f %% of a core (target < 10 wake-ups, "
      "< 0.1 %%)\n",
      kIdleSeconds, static_cast<unsigned long long>(idleWakeUps), idleShare * 100.0);
  return 0;
}
