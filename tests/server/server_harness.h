#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "console_sim.h"
#include "server/disc_server.h"
#include "settings/settings_store.h"
#include "sources/image_source.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"

namespace tarnwick::test {

// A disc held in memory that records every read it serves. It can be made
// to fail byte ranges, as a disc with a bad stretch does, and to be slow.
class MemorySource : public ImageSource {
 public:
  explicit MemorySource(std::vector<uint8_t> bytes);

  bool Open(const char*) override;
  bool Close() override;
  int32_t GetSize() override;
  int32_t Read(void* buffer, int32_t offset, int32_t length) override;

  // (offset, length) of every Read so far.
  std::vector<std::pair<int32_t, int32_t>> Reads();
  const std::vector<uint8_t>& Bytes() const { return bytes; }

  // The next `times` reads that touch bytes [from, to) fail: -1, with junk
  // bytes in the whole buffer, so that a server handing them out shows.
  void FailBytes(int32_t from, int32_t to, int times = 1 << 30);
  void HealAll();
  // Every read takes this long per MiB it asks for, as a slow drive does.
  void SetTimePerMiB(std::chrono::microseconds perMiB);
  // GetSize answers `size` from now on: 0 as a drive, which does not know
  // its disc's size, does.
  void ClaimSize(int32_t size) { claimedSize = size; }

  static constexpr uint8_t kJunk = 0xEE;

 private:
  struct BadRange {
    int32_t from;
    int32_t to;
    int timesLeft;
  };

  std::vector<uint8_t> bytes;
  std::mutex mutex;
  std::vector<std::pair<int32_t, int32_t>> reads;
  std::vector<BadRange> badRanges;
  std::chrono::microseconds timePerMiB{0};
  int32_t claimedSize = -1;  // -1: the bytes' own
};

// Polls `condition` until it holds or `timeout` passes.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(5));

// A server on 127.0.0.1 at a free port, serving to a console-sim on
// 127.0.0.1, with settings a test may change before Begin.
class ServerHarness {
 public:
  ServerHarness();
  ~ServerHarness();

  // Sets the server up with `source` and starts it, then opens the console
  // side; false (with a test failure) when any step fails.
  bool Begin(ImageSource* source, bool start = true);
  // Opens another console-sim bound to `localAddress`.
  std::unique_ptr<sim::ConsoleSim> OpenConsole(const std::string& localAddress,
                                               sim::ConsoleSimOptions options = {});

  // Reads disc bytes [0, length) in requests of `chunk` bytes through a new
  // console-sim with `options` (its losses, say); empty, with a test failure,
  // when the read fails.
  std::vector<uint8_t> ReadDisc(int32_t length, int32_t chunk, sim::ConsoleSimOptions options,
                                sim::ReadStats* stats);

  SettingsStore settings;
  RecordingSink log;
  DiscServer server{settings, log};
  std::unique_ptr<sim::ConsoleSim> console;
};

// Receives `count` datagrams, waiting up to 5 s for each, then whatever
// follows within a short silence, so that a count check sees extras too.
std::vector<sim::Datagram> ReceiveCount(sim::ConsoleSim& console, size_t count);

// Receives datagrams up to and including the first End datagram, then what
// follows within a short silence, so that a check sees extras too.
std::vector<std::vector<uint8_t>> CollectUntilEnd(sim::ConsoleSim& console);

// The bytes of a Data or End datagram, for comparisons.
std::vector<uint8_t> Header(uint8_t kind, uint16_t block);

}  // namespace tarnwick::test
