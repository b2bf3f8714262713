// Reading a command line in the GNU forms against a table of options, one call per option.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace tarnwick {

// Whether an option takes a value.
enum class OptionValue {
  None,
  Required,  // "--name VALUE" or "--name=VALUE"
  Optional,  // only as "--name=VALUE"
};

// One option a program takes.
struct CommandLineOption {
  const char* name;    // the long name, without dashes
  char shortName = 0;  // 0: none
  OptionValue value = OptionValue::None;
};

// How one reading of a command line ended.
enum class CommandLineEnd {
  Done,     // every option was taken
  Stopped,  // the taker asked to stop (--help, --version, a bad value)
  Fault,    // an option the table does not have, or a value missing or not taken
};

// Called for each option in the order given: its position in the table and
// its value (null for none). False stops the reading.
using OptionTaker = std::function<bool(size_t option, const char* value)>;

// Reads the arguments after the program name with the C library's parser
// (getopt_long), so the GNU forms hold: "--name VALUE", "--name=VALUE", a
// unique abbreviation of a long name, bundled short options, and "--" to end
// the options. With `singleDashLongNames`, "-name" is a long name too, as Qt
// spells its options. Operands (arguments that are no option) go to
// `operands`. On Fault, `fault` says in one line what was wrong, naming the
// argument. The parser keeps its state in the C library: one reading at a
// time, on one thread.
CommandLineEnd ReadCommandLine(int argc, const char* const* argv,
                               std::span<const CommandLineOption> options, bool singleDashLongNames,
                               const OptionTaker& take, std::vector<std::string>* operands,
                               std::string* fault);

}  // namespace tarnwick
