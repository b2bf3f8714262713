// The console side of the disc read protocol over a UDP socket of its own.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "adapter_model.h"
#include "sim_socket.h"

namespace tarnwick::sim {

// One datagram as received from the server.
struct Datagram {
  std::vector<uint8_t> bytes;
};

// Counters of a ranged read.
struct ReadStats {
  uint64_t requests = 0;      // read requests sent
  uint64_t resends = 0;       // resend requests sent
  uint64_t dataReceived = 0;  // Data datagrams kept
  uint64_t dropped = 0;       // datagrams dropped on purpose, the model's included
  uint64_t payloadBytes = 0;  // disc bytes delivered to the caller
  double seconds = 0;         // wall time of the read
  // With the adapter model: the datagrams it took in and lost, and the time
  // from the read's start until the console had read the last block it needed.
  uint64_t modelOffered = 0;
  uint64_t modelDroppedAtSwitch = 0;
  uint64_t modelDroppedInRing = 0;
  double modelSeconds = 0;
  // The model's clock (nanoseconds since Open) at the read's start and when
  // the console had read the last block it needed; modelSeconds lies between.
  int64_t modelStartNs = 0;
  int64_t modelEndNs = 0;
};

struct ConsoleSimOptions {
  std::string localAddress = "127.0.0.1";   // address the console side binds to
  uint16_t localPort = 0;                   // 0: any free port
  std::string serverAddress = "127.0.0.1";  // where requests go
  uint16_t serverPort = 5173;
  uint32_t dropEvery = 0;            // drop every Nth received datagram (0: none)
  double dropRate = 0.0;             // drop received datagrams at random with this chance
  uint32_t seed = 1;                 // seed of the random drops
  int replyTimeoutMs = 200;          // silence after which missing blocks are re-asked
  int maxRetries = 50;               // re-ask rounds before a read gives up
  int receiveBufferBytes = 8 << 20;  // socket receive buffer asked for
  // When set, every datagram from the server goes through a model of the
  // console's adapter first, which loses what would not fit (see
  // adapter_model.h); the model's clock follows the receive times, and the
  // console sends nothing before the model has it read what came before.
  std::optional<AdapterModelSettings> model;
};

// Payload bytes of a full Data datagram.
inline constexpr int32_t kBlockBytes = 1024;
// Largest request: its last block number, rounded length / 1024, still fits
// in the 16-bit block field, so block numbers never wrap.
inline constexpr int32_t kMaxChunk = 65535 * kBlockBytes;

// The request size that Read uses for a given `chunk`: rounded down to a
// multiple of 32, at least 32, at most kMaxChunk.
int32_t EffectiveChunk(int32_t chunk);

// The console side of the disc read protocol: sends read and resend requests
// from a local UDP socket and collects the server's Data and End datagrams.
class ConsoleSim {
 public:
  ConsoleSim() = default;
  ~ConsoleSim();
  ConsoleSim(const ConsoleSim&) = delete;
  ConsoleSim& operator=(const ConsoleSim&) = delete;

  // Creates and binds the socket; false with a message in Error() on failure.
  bool Open(const ConsoleSimOptions& options);
  void Close();
  uint16_t LocalPort() const;
  const std::string& Error() const { return error; }

  // Raw datagrams.
  bool SendRaw(const void* data, size_t length);
  bool SendReadRequest(int32_t offset, int32_t length, uint16_t bytes2to3 = 0);
  bool SendResend(uint16_t block);
  // Waits up to timeoutMs for one datagram from the server (drops on purpose
  // apply); false on time-out. Datagrams from other senders are skipped.
  bool Receive(Datagram* datagram, int timeoutMs);
  // Collects datagrams until `timeoutMs` of silence.
  std::vector<Datagram> ReceiveAll(int timeoutMs);

  // Reads `length` disc bytes at `offset` in requests of at most `chunk`
  // bytes (rounded to 32), re-asking lost blocks with resend requests, and
  // appends them to `out`. False when a block stays missing after maxRetries;
  // `out` is then left as it was.
  bool Read(int32_t offset, int32_t length, int32_t chunk, std::vector<uint8_t>* out,
            ReadStats* stats);

 private:
  using Clock = std::chrono::steady_clock;

  // What the replies being collected should bring in.
  enum class Awaiting { RequestEnd, ResendEnds };

  bool ReadOneRequest(int32_t offset, int32_t length, uint8_t* out, ReadStats* stats);
  // The request and its rounds of resends, until every block is in.
  bool ReadRequestRounds(int32_t offset, int32_t length, ReadStats* stats);
  bool DropThis();
  // Nanoseconds since Open, the model's clock.
  int64_t NowNs() const;
  // Whether the model loses the datagram of `size` bytes that came in at
  // `arrivedNs`.
  bool ModelLoses(int64_t arrivedNs, int size);
  // Waits until the modelled console has read every frame it kept, so that
  // it never answers what it could not have seen yet.
  void WaitForModel();
  // Receives the next datagram from the server into receiveBuffer; its length,
  // or -1 once `deadline` has passed or the socket failed.
  int ReceiveUntil(Clock::time_point deadline);
  // Takes replies for the current request until the awaited End datagrams
  // are in or replyTimeoutMs pass without progress; true when any datagram
  // brought progress.
  bool Collect(Awaiting awaiting, ReadStats* stats);
  // Applies one received datagram to the current request; true on progress.
  bool Apply(const uint8_t* bytes, int size, Awaiting awaiting, ReadStats* stats);
  // Notes an End datagram of the current request as answered, whether it is
  // kept or dropped on purpose.
  void Account(const uint8_t* bytes, int size);
  // Takes what the server still owes the finished request, so that a late
  // answer to it is never taken for a block of the next request: waits until
  // every End is in, or a silence of four re-ask times (at least 0.5 s).
  void Settle();
  int32_t ExpectedPayload(uint32_t block) const;

  SimSocket socket;
  uint32_t serverAddress = 0;  // network order
  uint16_t serverPort = 0;     // network order
  uint16_t localPort = 0;      // host order, as bound
  ConsoleSimOptions options;
  std::mt19937 random;
  std::optional<AdapterModel> model;
  Clock::time_point opened;
  int64_t lastBlockTakenNs = 0;  // model time the last missing block was read
  uint64_t receivedCount = 0;
  uint64_t droppedCount = 0;
  bool socketFailed = false;
  std::string error;
  std::vector<uint8_t> receiveBuffer;

  // The request being read.
  int32_t requestLength = 0;
  int32_t requestRounded = 0;
  uint32_t blockCount = 0;
  uint8_t* requestOut = nullptr;  // not owned: the caller's bytes
  std::vector<uint8_t> received;  // per block: payload taken
  std::vector<uint8_t> asked;     // per block: resends whose End is not yet in
  uint32_t missing = 0;
  uint32_t pendingEnds = 0;
  bool endSeen = false;
  // Answers the server still owes the request, over all rounds: the End of
  // every resend sent, and of every time the request was sent.
  bool reading = false;
  std::vector<uint16_t> owedEnds;  // per block: resend Ends not yet in
  uint64_t owedEndCount = 0;
  uint32_t owedRequestEnds = 0;
};

}  // namespace tarnwick::sim
