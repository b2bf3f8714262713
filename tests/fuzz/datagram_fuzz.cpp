// Random datagrams from the console's address, handled as the worker does:
// they must never crash, hang, overrun or send a reply of a wrong size.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "server/datagram_check.h"
#include "server/read_cache.h"
#include "server/reply_channel.h"
#include "server/request_handler.h"
#include "server/server_config.h"
#include "server/server_statistics.h"
#include "sources/image_source.h"
#include "support/memory_source.h"
#include "support/recording_sink.h"

namespace {

using namespace tarnwick;

// The disc: small, patterned, with an unreadable stretch whose reads fail.
struct SmallDisc {
  SmallDisc() : source(Bytes()) {
    source.FailBytes(96 * 1024, 100 * 1024, std::numeric_limits<int>::max());
    source.Open("");
  }
  static std::vector<uint8_t> Bytes() {
    std::vector<uint8_t> bytes(256 * 1024);
    for (size_t i = 0; i < bytes.size(); ++i) {
      bytes[i] = static_cast<uint8_t>(i * 7);
    }
    return bytes;
  }

  test::MemorySource source;
};

class CheckingChannel : public ReplyChannel {
 public:
  void Send(const uint8_t* data, int32_t length) override {
    if (data == nullptr || length < kHeaderSize || length > kDatagramSize) {
      __builtin_trap();
    }
    sent += length;
  }
  void SendBurst(const DatagramParts* datagrams, int32_t count) override {
    // Data datagrams, each with its header, of whole blocks but the last,
    // and maybe the End after them: a header alone.
    for (int32_t i = 0; i < count; ++i) {
      const DatagramParts& datagram = datagrams[i];
      if (datagram.head == nullptr || datagram.headLength != kHeaderSize ||
          datagram.bodyLength < 0 || datagram.bodyLength > kBlockSize ||
          (datagram.bodyLength > 0 && datagram.body == nullptr)) {
        __builtin_trap();
      }
      const bool end = datagram.head[0] == 2 && datagram.head[1] == 0;
      const bool dataFollows =
          i + 1 < count && datagrams[i + 1].head != nullptr && datagrams[i + 1].head[0] == 1;
      if ((end && (i + 1 != count || datagram.bodyLength != 0)) ||
          (dataFollows && datagram.bodyLength != kBlockSize)) {
        __builtin_trap();
      }
      sent += datagram.headLength + datagram.bodyLength;
    }
  }
  void PauseUntil(std::chrono::steady_clock::time_point) override {}
  bool StopRequested() const override { return false; }
  bool NewerRequestWaiting() override { return false; }
  int64_t sent = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) {
    return 0;
  }
  const uint8_t switches = data[0];
  LiveConfig config;
  config.debug = (switches & 1) != 0;
  config.echo = ((switches >> 1) & 1) != 0;
  config.pace.frequency = (switches >> 2) & 3;
  config.pace.delay = 0;
  config.pace.ceiling = 4096;
  LiveConfigSlot live;
  live.Publish(config);
  // Formats every message, so that each format and its arguments are checked.
  test::RecordingSink log;
  static SmallDisc smallDisc;
  test::MemorySource& disc = smallDisc.source;
  disc.ForgetReads();
  ServerCounters counters;
  const std::atomic<bool> neverStopped{false};
  ReadCache cache(counters, neverStopped);
  if ((switches & 0x10) != 0) {
    cache.Allocate(64 * 1024);
  }
  cache.SetSource(&disc);
  CheckingChannel channel;
  RequestHandler handler(live, log, cache, channel, counters);

  // The rest is a series of datagrams, each a length byte then its bytes.
  Session session;
  size_t position = 1;
  while (position < size) {
    size_t length = data[position++];
    length = std::min(length * 5, size - position);  // lengths up to the buffer's size
    length = std::min<size_t>(length, kDatagramSize);
    if (length == 0) {
      continue;  // the empty datagram ends the worker before handling
    }
    uint8_t* buffer = handler.Buffer();
    std::memcpy(buffer, data + position, length);
    // Read requests of up to 2 GiB are valid but take seconds each; lengths
    // past 1 MiB are folded below it, except those the server refuses.
    if (length >= kReadRequestSize && buffer[0] == 0 && buffer[1] == 0) {
      const uint32_t requested = ReadBig32(buffer + 8);
      if (requested > (1u << 20) && requested < 0x7FFFFC00u - 31u) {
        const uint32_t folded = requested & 0xFFFFFu;
        buffer[8] = 0;
        buffer[9] = static_cast<uint8_t>(folded >> 16);
        buffer[10] = static_cast<uint8_t>(folded >> 8);
        buffer[11] = static_cast<uint8_t>(folded);
      }
    }
    const auto received = static_cast<int32_t>(length);
    // The session follows the read requests, as the worker's does; every
    // datagram comes from its port.
    const DatagramCheck check = CheckDatagram(Ipv4Endpoint{}, 0, session, received, buffer);
    if (check == DatagramCheck::ReadRequest) {
      session.begun = true;
    }
    handler.HandleDatagram(check, received);
    if (disc.BadReads() != 0) {
      __builtin_trap();  // the server must never ask this
    }
    position += length;
  }
  return 0;
}
