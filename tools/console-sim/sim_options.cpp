// console-sim's command line: the GNU-style option parser, its checks and help text.
#include "sim_options.h"

#include <getopt.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace tarnwick::sim {

// The defaults and limits in this text are typed by hand and must follow the member initialisers
// and the ranges in TakeValue. The chunk limit 67107840 is kMaxChunk, 65535 * 1024. The extern
// declaration in the header gives the array external linkage, which a const at namespace scope
// would otherwise lack.
const char kUsage[] =
    "usage: console-sim [options]\n"
    "  --server ADDR     server address (default 127.0.0.1)\n"
    "  --port N          server port (default 5173)\n"
    "  --bind ADDR       local address (default 127.0.0.1)\n"
    "  --bind-port N     local port (default 0: any)\n"
    "  --offset N        disc offset to read from (default 0)\n"
    "  --length N        bytes to read\n"
    "  --chunk N         bytes per read request (default 65536; rounded down to 32,\n"
    "                    at most 67107840)\n"
    "  --drop-every N    drop every Nth datagram received (use 3 or more: a resend is\n"
    "                    answered by two datagrams, so with 2 the same block can be\n"
    "                    lost every time)\n"
    "  --drop-rate P     drop received datagrams at random with chance P (0 to 1)\n"
    "  --seed S          seed of the random drops (default 1)\n"
    "  --timeout-ms N    silence before lost blocks are asked again (default 200)\n"
    "  --retries N       rounds of asking again before a read gives up (default 50)\n"
    "  --verify IMAGE    compare the bytes read with IMAGE (zero past its end)\n"
    "  --rom ROM         with --verify: ROM is laid over the rom window (0xFF past its end)\n"
    "  --time-limit S    stop reading once S seconds have gone (0.1 to 86400), report\n"
    "                    what was read by then and exit with status 3\n"
    "  --close           send the empty datagram that ends the server's worker\n"
    "  --model           take every datagram through a model of the console's network\n"
    "                    adapter: its link, a switch before it, its receive ring and\n"
    "                    the console's reads out of the ring; it loses what a real\n"
    "                    console would lose and tells the time a read would take\n"
    "  --model-ring N    the ring's pages of 256 bytes (default 15, 1 to 255)\n"
    "  --model-link M    the console's link in Mbit/s (default 100, 1 to 10000)\n"
    "  --model-switch-buffer B\n"
    "                    bytes a switch holds for the console's link (default 0: no\n"
    "                    switch, the PC's own link runs at the console's speed)\n"
    "  --model-drain D   the console's reads out of the ring in MB/s (default 3)\n"
    "  --help            show this text\n"
    "Numbers are decimal or 0x-prefixed hexadecimal. Options may be given as\n"
    "--name VALUE or --name=VALUE, and shortened while they stay unambiguous.\n";

namespace {

// Long options start at 256, above every character, so they cannot be confused with 'h' or with
// the '?' and ':' that getopt_long returns for faults. The model's parameters must stay last:
// ParseArguments recognises them by id >= kModelRing.
enum OptionId : int {
  kHelp = 'h',
  kServer = 256,
  kPort,
  kBind,
  kBindPort,
  kOffset,
  kLength,
  kChunk,
  kDropEvery,
  kDropRate,
  kSeed,
  kTimeoutMs,
  kRetries,
  kVerify,
  kRom,
  kTimeLimit,
  kClose,
  kModel,
  kModelRing,
  kModelLink,
  kModelSwitchBuffer,
  kModelDrain,
};

// The null flag pointers make getopt_long return the id in the last column. The row of zeros ends
// the table for getopt_long and for the loops in NameOf and Refusal.
const option kOptions[] = {
    {"server", required_argument, nullptr, kServer},
    {"port", required_argument, nullptr, kPort},
    {"bind", required_argument, nullptr, kBind},
    {"bind-port", required_argument, nullptr, kBindPort},
    {"offset", required_argument, nullptr, kOffset},
    {"length", required_argument, nullptr, kLength},
    {"chunk", required_argument, nullptr, kChunk},
    {"drop-every", required_argument, nullptr, kDropEvery},
    {"drop-rate", required_argument, nullptr, kDropRate},
    {"seed", required_argument, nullptr, kSeed},
    {"timeout-ms", required_argument, nullptr, kTimeoutMs},
    {"retries", required_argument, nullptr, kRetries},
    {"verify", required_argument, nullptr, kVerify},
    {"rom", required_argument, nullptr, kRom},
    {"time-limit", required_argument, nullptr, kTimeLimit},
    {"close", no_argument, nullptr, kClose},
    {"model", no_argument, nullptr, kModel},
    {"model-ring", required_argument, nullptr, kModelRing},
    {"model-link", required_argument, nullptr, kModelLink},
    {"model-switch-buffer", required_argument, nullptr, kModelSwitchBuffer},
    {"model-drain", required_argument, nullptr, kModelDrain},
    {"help", no_argument, nullptr, kHelp},
    {nullptr, 0, nullptr, 0},
};

// Messages get the full name from here, even when the user typed a shortened one.
std::string NameOf(int id) {
  for (const option* entry = kOptions; entry->name != nullptr; ++entry) {
    if (entry->val == id) {
      return std::string("--") + entry->name;
    }
  }
  return "-" + std::string(1, static_cast<char>(id));
}

// The one line for an option that the C library's parser refused. Its return
// values for the faults differ between C libraries, so the fault is read from
// the argument itself.
std::string Refusal(std::string_view argument, int optionCharacter) {
  // rfind with position 0 tests only the start of the text. A short option, or an empty argument
  // when none could be located, is reported by the character the parser stopped at.
  if (argument.rfind("--", 0) != 0) {
    return "unknown option '-" + std::string(1, static_cast<char>(optionCharacter)) + "'";
  }
  // For "--port=5" the '=' is at 6, so 4 characters are taken, "port". Without an '=' the count is
  // npos - 2, still huge, and substr cuts it at the end of the text.
  const std::string_view name = argument.substr(2, argument.find('=') - 2);
  const bool valued = argument.find('=') != argument.npos;
  std::string candidates;
  const option* found = nullptr;
  int matches = 0;
  for (const option* entry = kOptions; entry->name != nullptr; ++entry) {
    const std::string_view full = entry->name;
    // An exact name wins over prefixes, as in getopt_long; otherwise "--model" would be ambiguous
    // with "--model-ring" and the others that begin with it.
    if (full == name) {
      found = entry;
      matches = 1;
      break;
    }
    // An empty name is kept out because it is a prefix of every option. "--drop" matches two
    // entries and is reported as "could be --drop-every, --drop-rate".
    if (!name.empty() && full.rfind(name, 0) == 0) {
      found = entry;
      ++matches;
      candidates += (candidates.empty() ? "--" : ", --") + std::string(full);
    }
  }
  const std::string given = "'--" + std::string(name) + "'";
  if (matches == 0) {
    return "unknown option " + given;
  }
  if (matches > 1) {
    return "ambiguous option " + given + " (could be " + candidates + ")";
  }
  // Exactly one entry matched here, so `found` is set, and the name itself was fine. What remains
  // is a value given to a flag or a value left out.
  if (found->has_arg == no_argument && valued) {
    return "option '--" + std::string(found->name) + "' takes no value";
  }
  return "option '--" + std::string(found->name) + "' needs a value";
}

// Accepts decimal or 0x-prefixed text and writes `value` only on success. The base is chosen here
// rather than by strtoll, so "010" is ten and not octal eight.
bool ParseInteger(std::string_view text, int64_t low, int64_t high, int64_t* value) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  // strtoll would skip leading spaces and take a sign, so the first character must already be a
  // digit. A hex digit passes even in base 10, but strtoll then consumes nothing and the end check
  // below refuses it.
  if (text.empty() || text.size() > 20 ||
      !std::isxdigit(static_cast<unsigned char>(text.front()))) {
    return false;
  }
  // strtoll needs a terminating null, which a string_view does not promise.
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  const long long parsed = std::strtoll(copy.c_str(), &end, base);
  // errno catches values too large for long long, and the end pointer catches trailing text such
  // as "12k".
  if (errno != 0 || end != copy.c_str() + copy.size() || parsed < low || parsed > high) {
    return false;
  }
  *value = parsed;
  return true;
}

// A plain decimal number from `low` to `high`.
bool ParseDecimal(const std::string& text, double low, double high, double* value) {
  // Checking the first character turns away signs, leading spaces and the words "inf" and "nan",
  // all of which strtod would accept.
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) || text[0] == '.')) {
    return false;
  }
  char* end = nullptr;
  errno = 0;
  const double parsed = std::strtod(text.c_str(), &end);
  if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(parsed) || parsed < low ||
      parsed > high) {
    return false;
  }
  *value = parsed;
  return true;
}

// The parsed address is dropped, as the options keep the text form.
bool IsAddress(const std::string& text) {
  uint32_t parsed = 0;
  return ParseIpv4(text, &parsed);
}

// Takes the value of option `id` into `arguments`; false with the fault in `problem`.
bool TakeValue(int id, const std::string& value, Arguments* arguments, AdapterModelSettings* model,
               std::string* problem) {
  const std::string name = NameOf(id);
  int64_t number = 0;
  // Leaves the result in `number`, or the message with the allowed range in `problem`. Each range
  // used below fits the type its number is cast to, so the casts lose nothing.
  const auto integer = [&](int64_t low, int64_t high) {
    if (ParseInteger(value, low, high, &number)) {
      return true;
    }
    *problem = "bad value for " + name + ": '" + value + "' (a whole number from " +
               std::to_string(low) + " to " + std::to_string(high) + ")";
    return false;
  };
  const auto address = [&](std::string* target) {
    if (!IsAddress(value)) {
      *problem = "bad value for " + name + ": '" + value + "' (a dotted IPv4 address)";
      return false;
    }
    *target = value;
    return true;
  };
  ConsoleSimOptions& sim = arguments->sim;
  switch (id) {
    case kServer:
      return address(&sim.serverAddress);
    case kBind:
      return address(&sim.localAddress);
    case kPort:
      // The && makes the assignment happen only after the range check passed. The comma's `true`
      // is the result, so that storing a 0, as --bind-port 0 does, is not taken for a failure.
      return integer(1, 65535) && (sim.serverPort = static_cast<uint16_t>(number), true);
    case kBindPort:
      return integer(0, 65535) && (sim.localPort = static_cast<uint16_t>(number), true);
    case kOffset:
      return integer(0, INT32_MAX) && (arguments->offset = static_cast<int32_t>(number), true);
    case kLength:
      return integer(0, INT32_MAX) && (arguments->length = static_cast<int32_t>(number), true);
    case kChunk:
      // Any positive size is accepted here; EffectiveChunk brings it into range later, so 1
      // becomes 32.
      return integer(1, INT32_MAX) && (arguments->chunk = static_cast<int32_t>(number), true);
    case kDropEvery:
      return integer(0, UINT32_MAX) && (sim.dropEvery = static_cast<uint32_t>(number), true);
    case kDropRate:
      if (!ParseDecimal(value, 0, 1, &sim.dropRate)) {
        *problem = "bad value for --drop-rate: '" + value + "' (a number from 0 to 1)";
        return false;
      }
      return true;
    case kSeed:
      return integer(0, UINT32_MAX) && (sim.seed = static_cast<uint32_t>(number), true);
    case kTimeoutMs:
      return integer(1, 600000) && (sim.replyTimeoutMs = static_cast<int>(number), true);
    case kRetries:
      return integer(0, 100000) && (sim.maxRetries = static_cast<int>(number), true);
    case kVerify:
      arguments->verify = value;
      return true;
    case kRom:
      arguments->rom = value;
      return true;
    case kTimeLimit: {
      double seconds = 0;
      // The lower bound is above zero, so Run's first check against 0 seconds passes and at least
      // one piece of a non-empty range is read.
      if (!ParseDecimal(value, 0.1, 86400, &seconds)) {
        *problem = "bad value for --time-limit: '" + value + "' (seconds, from 0.1 to 86400)";
        return false;
      }
      arguments->timeLimitSeconds = seconds;
      return true;
    }
    case kModelRing:
      return integer(1, 255) && (model->ringPages = static_cast<int32_t>(number), true);
    case kModelLink:
      return integer(1, 10000) && (model->linkMbit = static_cast<int32_t>(number), true);
    case kModelSwitchBuffer:
      return integer(0, int64_t{1} << 30) && (model->switchBufferBytes = number, true);
    case kModelDrain: {
      double rate = 0;
      if (!ParseDecimal(value, 0.001, 10000, &rate)) {
        *problem = "bad value for --model-drain: '" + value +
                   "' (MB/s, a number from 0.001 to 10000, such as 3 or 1.5)";
        return false;
      }
      // Converts MB/s to whole bytes per second, 1.5 to 1500000. The smallest rate allowed, 0.001,
      // gives 1000, so the model never gets a drain of zero. Rounding keeps a product just under a
      // whole number from losing one.
      model->drainBytesPerSecond = std::llround(rate * 1e6);
      return true;
    }
    // Reached when the table has an option without a case here; --help, --close and --model are
    // taken by ParseArguments before this call.
    default:
      *problem = "option " + name + " is not handled";
      return false;
  }
}

// The checks between options, once all are in.
bool CheckTogether(const Arguments& arguments, const std::string& modelParameter,
                   std::string* problem) {
  // Help needs no other option, so it skips the rules below. Faults in single options are still
  // reported, since parsing goes on past --help.
  if (arguments.help) {
    return true;
  }
  if (!modelParameter.empty() && !arguments.sim.model) {
    *problem = modelParameter + " needs --model";
    return false;
  }
  // The length is an optional, so --length 0 counts as given and passes.
  if (!arguments.length && !arguments.close) {
    *problem = "nothing to do: give --length (and/or --close)";
    return false;
  }
  // Added in 64 bits because the sum of two int32_t values can overflow. Offset 2147483000 with
  // length 647 just passes, with 648 it is refused. Run relies on this when it adds to the offset
  // in 32 bits.
  if (arguments.length && int64_t{arguments.offset} + *arguments.length > INT32_MAX) {
    *problem = "--offset plus --length passes the largest disc offset " + std::to_string(INT32_MAX);
    return false;
  }
  if (!arguments.rom.empty() && arguments.verify.empty()) {
    *problem = "--rom needs --verify";
    return false;
  }
  if (arguments.timeLimitSeconds && !arguments.length) {
    *problem = "--time-limit needs --length";
    return false;
  }
  if (!arguments.verify.empty() && !arguments.length) {
    *problem = "--verify needs --length";
    return false;
  }
  return true;
}

}  // namespace

// On failure `arguments` may be partly filled, so callers should use it only after true. An option
// given twice keeps its last value.
bool ParseArguments(int argc, char** argv, Arguments* arguments, std::string* problem) {
  *arguments = Arguments{};
  // Kept apart from `arguments` until the loop ends, so that --model-ring 20 counts whether it
  // comes before or after --model.
  AdapterModelSettings model;
  bool modelWanted = false;
  std::string modelParameter;  // the first model parameter given
  // 0 starts the C library's parser afresh, in glibc and mingw-w64 alike; its
  // own messages are off, the faults are told here in one line.
  optind = 0;
  opterr = 0;
  for (;;) {
    // The leading ':' asks for ':' instead of '?' when a value is missing; both are handled alike
    // below.
    const int id = getopt_long(argc, argv, ":h", kOptions, nullptr);
    if (id == -1) {
      break;
    }
    if (id == '?' || id == ':') {
      // The parser has normally moved past the argument it refused, so that is the one before
      // optind. The bounds keep the index inside argv, and 0, the program's own name, stands for
      // no argument found.
      const int at = optind > 0 && optind <= argc ? optind - 1 : 0;
      *problem = Refusal(at > 0 ? argv[at] : "", optopt);
      return false;
    }
    if (id == kHelp) {
      arguments->help = true;
    } else if (id == kClose) {
      arguments->close = true;
    } else if (id == kModel) {
      modelWanted = true;
    } else {
      // Only the first model parameter is remembered, which is enough for CheckTogether to name
      // one when --model is absent.
      if (id >= kModelRing && modelParameter.empty()) {
        modelParameter = NameOf(id);
      }
      if (!TakeValue(id, optarg != nullptr ? optarg : "", arguments, &model, problem)) {
        return false;
      }
    }
  }
  // Whether the parser moves plain arguments to the end or stops at the first, optind then points
  // at one of them.
  if (optind < argc) {
    *problem =
        "unexpected argument '" + std::string(argv[optind]) + "' (console-sim takes options only)";
    return false;
  }
  if (modelWanted) {
    arguments->sim.model = model;
  }
  return CheckTogether(*arguments, modelParameter, problem);
}

}  // namespace tarnwick::sim
