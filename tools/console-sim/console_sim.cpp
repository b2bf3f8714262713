// The console side of the disc read protocol: requests, resends and the
// collection of the replies.
#include "console_sim.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace tarnwick::sim {

namespace {

constexpr uint16_t kKindRead = 0;
constexpr uint16_t kKindData = 1;
constexpr uint16_t kKindEnd = 2;
constexpr uint16_t kKindResend = 255;

// Largest UDP payload, so that no datagram is cut when received.
constexpr size_t kReceiveBufferBytes = 65536;
// Resend requests sent before their answers are collected.
constexpr uint32_t kResendBatch = 64;

void PutBe16(uint8_t* to, uint16_t value) {
  to[0] = static_cast<uint8_t>(value >> 8);
  to[1] = static_cast<uint8_t>(value);
}

void PutBe32(uint8_t* to, uint32_t value) {
  PutBe16(to, static_cast<uint16_t>(value >> 16));
  PutBe16(to + 2, static_cast<uint16_t>(value));
}

// The kind goes out low byte first, unlike the other fields: kKindResend (255) becomes FF 00,
// while PutBe16 would give 00 FF.
void PutKind(uint8_t* to, uint16_t kind) {
  to[0] = static_cast<uint8_t>(kind);
  to[1] = static_cast<uint8_t>(kind >> 8);
}

// Rounded length of a request: its length up to a multiple of 32.
int32_t RoundedLength(int32_t length) {
  // Adds 31 and clears the low five bits: 33 gives 64, while 32 stays 32 and 0 stays 0.
  return static_cast<int32_t>((length + 31) & ~31);
}

}  // namespace

// Rounds down to a multiple of 32: 100 gives 96. The clamp comes first because masking 5 alone
// would give 0, and Read would then never advance.
int32_t EffectiveChunk(int32_t chunk) {
  const int32_t clamped = std::clamp(chunk, int32_t{32}, kMaxChunk);
  return clamped & ~31;
}

ConsoleSim::~ConsoleSim() {
  Close();
}

// Starts a fresh session: an earlier socket is closed and the counts, the drop series and the
// model start over. On false, `error` holds the reason and the socket is not open.
bool ConsoleSim::Open(const ConsoleSimOptions& newOptions) {
  Close();
  options = newOptions;
  random.seed(options.seed);
  receivedCount = 0;
  droppedCount = 0;
  socketFailed = false;
  error.clear();
  model.reset();
  if (options.model) {
    const AdapterModelSettings& wanted = *options.model;
    // The link rate and the drain rate are divisors in the model, so zero must be refused before
    // the model is built.
    if (wanted.ringPages < 1 || wanted.linkMbit < 1 || wanted.switchBufferBytes < 0 ||
        wanted.drainBytesPerSecond < 1) {
      error = "bad adapter model: ring " + std::to_string(wanted.ringPages) + " pages, link " +
              std::to_string(wanted.linkMbit) + " Mbit/s, switch buffer " +
              std::to_string(wanted.switchBufferBytes) + " bytes, drain " +
              std::to_string(wanted.drainBytesPerSecond) +
              " bytes/s (each at least 1, the switch buffer at least 0)";
      return false;
    }
    model.emplace(wanted);
  }
  // Time zero of the model's clock: NowNs counts from here, and WaitForModel adds TakenNs to it.
  // Resetting it without a new model would put the two out of step.
  opened = Clock::now();
  lastBlockTakenNs = 0;

  uint32_t local = 0;
  if (!ParseIpv4(options.localAddress, &local)) {
    error = "not an IPv4 address: " + options.localAddress;
    return false;
  }
  if (!ParseIpv4(options.serverAddress, &serverAddress)) {
    error = "not an IPv4 address: " + options.serverAddress;
    return false;
  }
  // Kept in network order, the form in which ReceiveUntil compares it with a sender's port.
  serverPort = PortToNetwork(options.serverPort);

  // A whole request arrives as one burst; a small buffer would lose most of it.
  if (!socket.Open(local, options.localPort, options.receiveBufferBytes, &error)) {
    return false;
  }
  localPort = socket.LocalPort();
  receiveBuffer.resize(kReceiveBufferBytes);
  return true;
}

// Leaves the counts and the model as they are, so they can still be read afterwards. Open calls
// this first, so it also has to work on a socket that was never opened.
void ConsoleSim::Close() {
  socket.Close();
  localPort = 0;
}

uint16_t ConsoleSim::LocalPort() const {
  return localPort;
}

// Null data is accepted with length 0, which sends an empty datagram.
bool ConsoleSim::SendRaw(const void* data, size_t length) {
  if (!socket.IsOpen()) {
    error = "not open";
    return false;
  }
  if (data == nullptr && length != 0) {
    error = "no data to send";
    return false;
  }
  // The modelled console sends nothing while it is still reading frames out of its ring, so this
  // may block until the last kept frame is read.
  WaitForModel();
  return socket.SendTo(data, length, serverAddress, serverPort, &error);
}

int64_t ConsoleSim::NowNs() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - opened).count();
}

// Offers the datagram to the model exactly once, since each offer changes the model's queues. A
// loss here also counts in droppedCount, next to the drops on purpose.
bool ConsoleSim::ModelLoses(int64_t arrivedNs, int size) {
  if (!model || model->Offer(arrivedNs, size) == Arrival::Kept) {
    return false;
  }
  ++droppedCount;
  return true;
}

void ConsoleSim::WaitForModel() {
  if (model) {
    std::this_thread::sleep_until(opened + std::chrono::nanoseconds(model->TakenNs()));
  }
}

// Twelve bytes: kind, the caller's two bytes, offset and length, the last three big-endian.
bool ConsoleSim::SendReadRequest(int32_t offset, int32_t length, uint16_t bytes2to3) {
  uint8_t request[12];
  PutKind(request, kKindRead);
  PutBe16(request + 2, bytes2to3);
  PutBe32(request + 4, static_cast<uint32_t>(offset));
  PutBe32(request + 8, static_cast<uint32_t>(length));
  return SendRaw(request, sizeof request);
}

bool ConsoleSim::SendResend(uint16_t block) {
  uint8_t request[4];
  PutKind(request, kKindResend);
  PutBe16(request + 2, block);
  return SendRaw(request, sizeof request);
}

// With dropEvery 3, the 3rd, 6th and 9th datagrams go. The count covers just those that the model
// kept, as ReceiveUntil does not get here for the others.
bool ConsoleSim::DropThis() {
  ++receivedCount;
  bool drop = options.dropEvery != 0 && receivedCount % options.dropEvery == 0;
  if (options.dropRate > 0) {
    // Drawn for every datagram, so a seed gives the same series of drops.
    const double draw = static_cast<double>(random()) / 4294967296.0;
    drop = drop || draw < options.dropRate;
  }
  if (drop) {
    ++droppedCount;
  }
  return drop;
}

// Returns the size of the next datagram from the server, whose bytes stay in receiveBuffer until
// the next receive. -1 means either that the deadline passed or that the socket failed;
// socketFailed tells which. Skipped datagrams do not move the deadline.
int ConsoleSim::ReceiveUntil(Clock::time_point deadline) {
  if (!socket.IsOpen()) {
    error = "not open";
    socketFailed = true;
    return -1;
  }
  for (;;) {
    // Rounded up, so that 0.3 ms left waits 1 ms instead of ending early. A deadline already past
    // becomes a wait of 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    const int ready = socket.Wait(static_cast<int>(std::max<int64_t>(0, left.count())), &error);
    if (ready < 0) {
      socketFailed = true;
      return -1;
    }
    if (ready == 0) {
      return -1;
    }
    uint32_t fromAddress = 0;
    uint16_t fromPort = 0;
    const int size =
        socket.Receive(receiveBuffer.data(), receiveBuffer.size(), &fromAddress, &fromPort, &error);
    if (size == SimSocket::kTryAgain) {
      continue;
    }
    if (size < 0) {
      socketFailed = true;
      return -1;
    }
    // Strangers are passed over before the model and the counts, so they disturb neither the drop
    // series nor the ring.
    if (fromAddress != serverAddress || fromPort != serverPort) {
      continue;
    }
    // The model takes the datagram at the time it came in, not when this
    // read got to it.
    const int64_t arrivedNs = model ? NowNs() - socket.QueuedNs() : 0;
    // Must come before the loss checks: an End that is then dropped has still been sent by the
    // server, and Settle must not wait for it.
    Account(receiveBuffer.data(), size);
    // The adapter sees every frame; the drops on purpose stand for losses past it.
    if (ModelLoses(arrivedNs, size) || DropThis()) {
      continue;
    }
    return static_cast<int>(size);
  }
}

// A null `datagram` takes one datagram off the socket and discards its bytes.
bool ConsoleSim::Receive(Datagram* datagram, int timeoutMs) {
  const int size = ReceiveUntil(Clock::now() + std::chrono::milliseconds(timeoutMs));
  if (size < 0) {
    return false;
  }
  if (datagram != nullptr) {
    datagram->bytes.assign(receiveBuffer.begin(), receiveBuffer.begin() + size);
  }
  return true;
}

// The timeout starts anew after each datagram returned, so this ends after timeoutMs without one,
// not timeoutMs after the call.
std::vector<Datagram> ConsoleSim::ReceiveAll(int timeoutMs) {
  std::vector<Datagram> all;
  Datagram datagram;
  while (Receive(&datagram, timeoutMs)) {
    all.push_back(std::move(datagram));
  }
  return all;
}

bool ConsoleSim::Read(int32_t offset, int32_t length, int32_t chunk, std::vector<uint8_t>* out,
                      ReadStats* stats) {
  const Clock::time_point started = Clock::now();
  ReadStats local;
  ReadStats* counters = stats != nullptr ? stats : &local;
  *counters = ReadStats{};
  if (out == nullptr) {
    error = "no output buffer";
    return false;
  }
  if (offset < 0 || length < 0 || int64_t{offset} + length > INT32_MAX) {
    error = "bad range: offset " + std::to_string(offset) + ", length " + std::to_string(length);
    return false;
  }
  if (!socket.IsOpen()) {
    error = "not open";
    return false;
  }
  const int32_t step = EffectiveChunk(chunk);
  const uint64_t droppedBefore = droppedCount;
  // A modelled read begins once the console has read what came in before
  // it, as it sends nothing earlier: a read that follows another at once is
  // not charged with the other's last frames.
  const int64_t startedNs = model ? std::max(NowNs(), model->TakenNs()) : NowNs();
  const uint64_t offeredBefore = model ? model->Offered() : 0;
  const uint64_t switchBefore = model ? model->DroppedAtSwitch() : 0;
  const uint64_t ringBefore = model ? model->DroppedInRing() : 0;
  lastBlockTakenNs = startedNs;
  const size_t kept = out->size();
  out->resize(kept + static_cast<size_t>(length));
  bool ok = true;
  for (int32_t done = 0; done < length && ok;) {
    const int32_t count = std::min(step, length - done);
    ok = ReadOneRequest(offset + done, count, out->data() + kept + done, counters);
    done += count;
  }
  requestOut = nullptr;
  if (!ok) {
    out->resize(kept);
  } else {
    counters->payloadBytes = static_cast<uint64_t>(length);
  }
  counters->dropped = droppedCount - droppedBefore;
  if (model) {
    counters->modelOffered = model->Offered() - offeredBefore;
    counters->modelDroppedAtSwitch = model->DroppedAtSwitch() - switchBefore;
    counters->modelDroppedInRing = model->DroppedInRing() - ringBefore;
    counters->modelSeconds = static_cast<double>(lastBlockTakenNs - startedNs) / 1e9;
    counters->modelStartNs = startedNs;
    counters->modelEndNs = lastBlockTakenNs;
  }
  counters->seconds = std::chrono::duration<double>(Clock::now() - started).count();
  return ok;
}

// The payload length that a block of the current request must have. For a rounded length of 1056,
// block 0 has 1024 bytes and block 1 has 32; for 2048, blocks 0 and 1 are full and block 2 is
// empty.
int32_t ConsoleSim::ExpectedPayload(uint32_t block) const {
  const int64_t start = int64_t{block} * kBlockBytes;
  return static_cast<int32_t>(std::clamp<int64_t>(requestRounded - start, 0, kBlockBytes));
}

// Returns true when the datagram moved the request forward: a block not yet held, or an End that
// was being waited for. Repeats and strays give false, and so do not extend the wait in Collect.
bool ConsoleSim::Apply(const uint8_t* bytes, int size, Awaiting awaiting, ReadStats* stats) {
  if (size < 4) {
    return false;
  }
  const uint16_t kind = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
  const uint32_t block = static_cast<uint32_t>((bytes[2] << 8) | bytes[3]);
  if (block >= blockCount) {
    return false;
  }
  if (kind == kKindData) {
    const int32_t payload = size - 4;
    // A late datagram of another request shows by its length; never copy it.
    if (payload != ExpectedPayload(block) || received[block] != 0) {
      return false;
    }
    const int64_t start = int64_t{block} * kBlockBytes;
    // Cuts off the rounding. A request of 1030 bytes is served as 1056: block 1 brings 32 bytes,
    // of which 6 are copied. Copying all 32 would write past this request's part of the output.
    const int64_t wanted = std::clamp<int64_t>(requestLength - start, 0, payload);
    std::memcpy(requestOut + start, bytes + 4, static_cast<size_t>(wanted));
    received[block] = 1;
    --missing;
    if (model) {
      // Just kept by the model, so the last frame that it has the console read.
      lastBlockTakenNs = std::max(lastBlockTakenNs, model->TakenNs());
    }
    ++stats->dataReceived;
    return true;
  }
  if (kind == kKindEnd) {
    if (awaiting == Awaiting::RequestEnd) {
      if (block + 1 == blockCount && !endSeen) {
        endSeen = true;
        return true;
      }
      return false;
    }
    // An End for a block with no open question is ignored, which keeps pendingEnds from falling
    // below zero.
    if (asked[block] != 0) {
      --asked[block];
      --pendingEnds;
      return true;
    }
  }
  return false;
}

// Keeps the tally of Ends that the server still owes. It is separate from `asked` and pendingEnds
// because those are cleared after each round, while a late answer stays owed until the request is
// over.
void ConsoleSim::Account(const uint8_t* bytes, int size) {
  if (!reading || size < 4 || static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)) != kKindEnd) {
    return;
  }
  const uint32_t block = static_cast<uint32_t>((bytes[2] << 8) | bytes[3]);
  if (block >= blockCount) {
    return;
  }
  // For the last block, the End of a resend and the End of the whole request look alike; the
  // resend's is counted off first.
  if (owedEnds[block] != 0) {
    --owedEnds[block];
    --owedEndCount;
  } else if (block + 1 == blockCount && owedRequestEnds != 0) {
    --owedRequestEnds;
  }
}

// Takes in the Ends still owed after a complete request, so that the next request, which may have
// the same block numbers, does not mistake them for its own. The counting happens in Account,
// inside ReceiveUntil; the datagrams are discarded. A reply timeout of 100 ms gives a silence of
// 500 ms, and 200 ms gives 800. Running out of time is not an error.
void ConsoleSim::Settle() {
  // Longer than the re-ask time: owed answers come late exactly when the
  // server lags behind, and only a lost End (not one dropped on purpose,
  // which counts as in) makes this wait run out.
  const auto silence = std::chrono::milliseconds(std::max(4 * options.replyTimeoutMs, 500));
  while ((owedEndCount != 0 || owedRequestEnds != 0) && ReceiveUntil(Clock::now() + silence) >= 0) {
  }
}

// Returns whether anything useful came, not whether the request is complete; the caller looks at
// `missing` for that. Data blocks count as progress in both modes.
bool ConsoleSim::Collect(Awaiting awaiting, ReadStats* stats) {
  const auto silence = std::chrono::milliseconds(std::max(1, options.replyTimeoutMs));
  Clock::time_point deadline = Clock::now() + silence;
  bool progress = false;
  for (;;) {
    if (awaiting == Awaiting::RequestEnd ? endSeen : pendingEnds == 0) {
      return progress;
    }
    const int size = ReceiveUntil(deadline);
    if (size < 0) {
      return progress;
    }
    // Only progress holds the wait open, so a stream of useless datagrams cannot.
    if (Apply(receiveBuffer.data(), size, awaiting, stats)) {
      progress = true;
      deadline = Clock::now() + silence;
    }
  }
}

bool ConsoleSim::ReadOneRequest(int32_t offset, int32_t length, uint8_t* out, ReadStats* stats) {
  requestLength = length;
  requestRounded = RoundedLength(length);
  // Blocks start at 0, 1024, ... up to and including the rounded length.
  blockCount = static_cast<uint32_t>(requestRounded / kBlockBytes) + 1;
  requestOut = out;
  received.assign(blockCount, 0);
  asked.assign(blockCount, 0);
  // The last block counts even when it is empty: 2048 bytes make three blocks, and the request is
  // complete once the third, with no payload, has arrived too.
  missing = blockCount;
  pendingEnds = 0;
  endSeen = false;
  owedEnds.assign(blockCount, 0);
  owedEndCount = 0;
  owedRequestEnds = 0;
  // Account works only while this is set, so it has to stay set until Settle is through.
  reading = true;
  const bool done = ReadRequestRounds(offset, length, stats);
  if (done) {
    Settle();
  }
  reading = false;
  return done;
}

// Sends the request, then runs up to maxRetries rounds. A round either repeats the whole request,
// if nothing was heard, or makes one pass over the missing blocks.
bool ConsoleSim::ReadRequestRounds(int32_t offset, int32_t length, ReadStats* stats) {
  if (!SendReadRequest(offset, length)) {
    return false;
  }
  ++stats->requests;
  ++owedRequestEnds;
  bool heard = Collect(Awaiting::RequestEnd, stats);

  for (int round = 0; round < options.maxRetries && missing != 0 && !socketFailed; ++round) {
    if (!heard) {
      // Nothing of this request arrived: the request itself may be lost, and
      // resends would be answered from the server's previous request.
      if (!SendReadRequest(offset, length)) {
        return false;
      }
      ++stats->requests;
      ++owedRequestEnds;
      heard = Collect(Awaiting::RequestEnd, stats);
      continue;
    }
    // With 100 blocks missing, a pass asks for 64, collects, then asks for the other 36. `next` is
    // not reset between batches, so a block whose answer is lost waits for the next round.
    for (uint32_t next = 0; next < blockCount && missing != 0;) {
      uint32_t batch = 0;
      for (; next < blockCount && batch < kResendBatch; ++next) {
        if (received[next] != 0) {
          continue;
        }
        if (!SendResend(static_cast<uint16_t>(next))) {
          return false;
        }
        ++stats->resends;
        // `asked` and pendingEnds are what Collect waits for in this round; owedEnds and
        // owedEndCount are what Settle waits for at the end. Both pairs must grow with each
        // resend.
        ++asked[next];
        ++pendingEnds;
        ++owedEnds[next];
        ++owedEndCount;
        ++batch;
      }
      if (batch == 0) {
        break;
      }
      // A batch without any answer ends the round: the server is not answering now.
      if (!Collect(Awaiting::ResendEnds, stats)) {
        break;
      }
    }
    // Ends that never came must not count for the next round.
    std::fill(asked.begin(), asked.end(), 0);
    pendingEnds = 0;
  }

  if (socketFailed) {
    return false;
  }
  if (missing != 0) {
    uint32_t first = 0;
    // Stays in range because a nonzero `missing` means that at least one entry is still 0.
    while (received[first] != 0) {
      ++first;
    }
    error = "block " + std::to_string(first) + " of the request at offset " +
            std::to_string(offset) + " (" + std::to_string(length) +
            " bytes) still missing after " + std::to_string(options.maxRetries) +
            " rounds of asking again";
    return false;
  }
  return true;
}

}  // namespace tarnwick::sim
