// ControlHarness: a ServingControl on 127.0.0.1 at a free port, read through console-sim.
#pragma once

#include <cstdint>
#include <vector>

#include "control/serving_control.h"
#include "settings/settings_store.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"

namespace tarnwick::test {

// A ServingControl whose settings serve from 127.0.0.1 at a free port to a
// console on 127.0.0.1, with the emulator image looked for in a folder of its
// own; a test adds the source settings.
class ControlHarness {
 public:
  ControlHarness();

  // Reads disc bytes [offset, offset + length) through a new console-sim at
  // the port bound now; empty, with a test failure, when the read fails.
  std::vector<uint8_t> Read(int32_t offset, int32_t length);
  // Sends one empty datagram from the console, which ends the worker.
  bool SendEmptyDatagram();

  SettingsStore settings;
  RecordingSink log;
  TempDir folder;
  ServingControl control{settings, log, folder.Folder()};
};

}  // namespace tarnwick::test
