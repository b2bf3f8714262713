// console-sim's command line: what it asks for, its parser and its help text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "console_sim.h"

namespace tarnwick::sim {

// console-sim's help text.
extern const char kUsage[];

// What console-sim's command line asks for.
struct Arguments {
  ConsoleSimOptions sim;
  int32_t offset = 0;
  std::optional<int32_t> length;
  int32_t chunk = 65536;
  std::string verify;
  std::string rom;
  // Seconds after which a read stops, with what it has so far.
  std::optional<double> timeLimitSeconds;
  bool close = false;
  bool help = false;
};

// Fills `arguments` from the command line in the GNU forms ("--name VALUE",
// "--name=VALUE", unique prefixes of names); false with one line naming the
// fault in `problem`. Can be called again: each call parses afresh.
bool ParseArguments(int argc, char** argv, Arguments* arguments, std::string* problem);

}  // namespace tarnwick::sim
