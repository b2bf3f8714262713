// ServerHarness: a DiscServer on 127.0.0.1 serving a console-sim, and a wait for a condition.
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
#include "control/server_settings.h"
#include "server/disc_server.h"
#include "settings/settings_store.h"
#include "sources/image_source.h"
#include "support/memory_source.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"

namespace tarnwick::test {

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

  // The server set up from `settings` as the program sets it up, with the
  // advice that names the settings file.
  bool Setup(ImageSource* source) { return link.Setup(source); }
  // The store's live settings to the server, as a front end hands a change on.
  void PushLive() { link.PushLive(); }

  SettingsStore settings;
  RecordingSink log;
  DiscServer server{log};
  ServerSettings link{settings, log, server};
  std::unique_ptr<sim::ConsoleSim> console;
};

// Receives `count` datagrams, waiting up to 5 s for each, then whatever
// follows within a short silence, so that a count check sees extras too.
std::vector<sim::Datagram> ReceiveCount(sim::ConsoleSim& console, size_t count);

// Receives datagrams up to and including the first End datagram, then what
// follows within a short silence, so that a check sees extras too.
std::vector<std::vector<uint8_t>> CollectUntilEnd(sim::ConsoleSim& console);

// The bytes of a Data or End datagram, for comparisons, or of a resend
// request (kind 0xFF).
std::vector<uint8_t> Header(uint8_t kind, uint16_t block);
// A read request's 12 bytes, with `bytes2to3` in its unused field.
std::vector<uint8_t> ReadRequest(int32_t offset, uint32_t length, uint16_t bytes2to3 = 0);

}  // namespace tarnwick::test
