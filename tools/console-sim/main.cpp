// console-sim: reads a range of disc bytes from a disc server the way the
// console does, optionally dropping replies on purpose and checking every
// byte against the image the server should be serving.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console_sim.h"

namespace tarnwick::sim {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Bytes read and checked at a time, so a long range needs little memory.
constexpr int32_t kPieceBytes = 16 << 20;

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
    "  --close           send the empty datagram that ends the server's worker\n"
    "  --help            show this text\n"
    "Numbers are decimal or 0x-prefixed hexadecimal.\n";

// Options that take a value, as "--name VALUE" or "--name=VALUE".
constexpr std::string_view kValueOptions[] = {
    "--server",     "--port",      "--bind", "--bind-port",  "--offset",  "--length", "--chunk",
    "--drop-every", "--drop-rate", "--seed", "--timeout-ms", "--retries", "--verify", "--rom"};

struct Arguments {
  ConsoleSimOptions sim;
  int32_t offset = 0;
  std::optional<int32_t> length;
  int32_t chunk = 65536;
  std::string verify;
  std::string rom;
  bool close = false;
  bool help = false;
};

bool ParseInteger(std::string_view text, int64_t low, int64_t high, int64_t* value) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty() || text.size() > 20 ||
      !std::isxdigit(static_cast<unsigned char>(text.front()))) {
    return false;
  }
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  const long long parsed = std::strtoll(copy.c_str(), &end, base);
  if (errno != 0 || end != copy.c_str() + copy.size() || parsed < low || parsed > high) {
    return false;
  }
  *value = parsed;
  return true;
}

bool ParseRate(const std::string& text, double* value) {
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) || text[0] == '.')) {
    return false;
  }
  char* end = nullptr;
  errno = 0;
  const double parsed = std::strtod(text.c_str(), &end);
  if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(parsed) || parsed < 0 ||
      parsed > 1) {
    return false;
  }
  *value = parsed;
  return true;
}

bool IsAddress(const std::string& text) {
  uint32_t parsed = 0;
  return ParseIpv4(text, &parsed);
}

// Fills `arguments` from the command line; false with a message in `problem`.
bool ParseArguments(int argc, char** argv, Arguments* arguments, std::string* problem) {
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    std::optional<std::string> inlineValue;
    if (const size_t equals = name.find('='); name.rfind("--", 0) == 0 && equals != name.npos) {
      inlineValue = name.substr(equals + 1);
      name.resize(equals);
    }
    const auto flag = [&](bool* target) {
      if (inlineValue) {
        *problem = name + " takes no value";
        return false;
      }
      *target = true;
      return true;
    };
    if (name == "--help" || name == "-h") {
      if (!flag(&arguments->help)) {
        return false;
      }
      continue;
    }
    if (name == "--close") {
      if (!flag(&arguments->close)) {
        return false;
      }
      continue;
    }

    if (std::find(std::begin(kValueOptions), std::end(kValueOptions), name) ==
        std::end(kValueOptions)) {
      *problem = "unknown option " + name;
      return false;
    }
    std::string value;
    if (inlineValue) {
      value = *inlineValue;
    } else if (i + 1 < argc) {
      value = argv[++i];
    } else {
      *problem = name + " needs a value";
      return false;
    }
    int64_t number = 0;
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

    bool ok = true;
    if (name == "--server") {
      ok = address(&arguments->sim.serverAddress);
    } else if (name == "--bind") {
      ok = address(&arguments->sim.localAddress);
    } else if (name == "--port") {
      ok = integer(1, 65535);
      arguments->sim.serverPort = static_cast<uint16_t>(number);
    } else if (name == "--bind-port") {
      ok = integer(0, 65535);
      arguments->sim.localPort = static_cast<uint16_t>(number);
    } else if (name == "--offset") {
      ok = integer(0, INT32_MAX);
      arguments->offset = static_cast<int32_t>(number);
    } else if (name == "--length") {
      ok = integer(0, INT32_MAX);
      arguments->length = static_cast<int32_t>(number);
    } else if (name == "--chunk") {
      ok = integer(1, INT32_MAX);
      arguments->chunk = static_cast<int32_t>(number);
    } else if (name == "--drop-every") {
      ok = integer(0, UINT32_MAX);
      arguments->sim.dropEvery = static_cast<uint32_t>(number);
    } else if (name == "--drop-rate") {
      ok = ParseRate(value, &arguments->sim.dropRate);
      if (!ok) {
        *problem = "bad value for --drop-rate: '" + value + "' (a number from 0 to 1)";
      }
    } else if (name == "--seed") {
      ok = integer(0, UINT32_MAX);
      arguments->sim.seed = static_cast<uint32_t>(number);
    } else if (name == "--timeout-ms") {
      ok = integer(1, 600000);
      arguments->sim.replyTimeoutMs = static_cast<int>(number);
    } else if (name == "--retries") {
      ok = integer(0, 100000);
      arguments->sim.maxRetries = static_cast<int>(number);
    } else if (name == "--verify") {
      arguments->verify = value;
    } else if (name == "--rom") {
      arguments->rom = value;
    }
    if (!ok) {
      return false;
    }
  }
  if (arguments->help) {
    return true;
  }
  if (!arguments->length && !arguments->close) {
    *problem = "nothing to do: give --length (and/or --close)";
    return false;
  }
  if (arguments->length && int64_t{arguments->offset} + *arguments->length > INT32_MAX) {
    *problem = "--offset plus --length passes the largest disc offset " + std::to_string(INT32_MAX);
    return false;
  }
  if (!arguments->rom.empty() && arguments->verify.empty()) {
    *problem = "--rom needs --verify";
    return false;
  }
  if (!arguments->verify.empty() && !arguments->length) {
    *problem = "--verify needs --length";
    return false;
  }
  return true;
}

void Add(ReadStats* total, const ReadStats& piece) {
  total->requests += piece.requests;
  total->resends += piece.resends;
  total->dataReceived += piece.dataReceived;
  total->dropped += piece.dropped;
  total->payloadBytes += piece.payloadBytes;
  total->seconds += piece.seconds;
}

int Run(int argc, char** argv) {
  Arguments arguments;
  std::string problem;
  if (!ParseArguments(argc, argv, &arguments, &problem)) {
    std::fprintf(stderr, "console-sim: %s\n%s", problem.c_str(), kUsage);
    return kExitUsage;
  }
  if (arguments.help) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }

  ExpectedDisc expected;
  const bool verify = !arguments.verify.empty();
  if (verify && !expected.Open(arguments.verify, arguments.rom)) {
    std::fprintf(stderr, "console-sim: %s\n", expected.Error().c_str());
    return kExitUsage;
  }

  ConsoleSim sim;
  if (!sim.Open(arguments.sim)) {
    std::fprintf(stderr, "console-sim: %s\n", sim.Error().c_str());
    return kExitFailed;
  }

  int result = kExitOk;
  if (arguments.length) {
    const int32_t chunk = EffectiveChunk(arguments.chunk);
    const int32_t piece = std::max(chunk, kPieceBytes / chunk * chunk);
    const int32_t length = *arguments.length;
    ReadStats total;
    std::vector<uint8_t> bytes;
    int64_t mismatch = -1;
    for (int32_t done = 0; done < length && result == kExitOk;) {
      const int32_t count = std::min(piece, length - done);
      const int32_t at = arguments.offset + done;
      ReadStats stats;
      bytes.clear();
      const bool read = sim.Read(at, count, chunk, &bytes, &stats);
      Add(&total, stats);
      if (!read) {
        std::fprintf(stderr, "console-sim: read failed: %s\n", sim.Error().c_str());
        result = kExitFailed;
      } else if (verify) {
        if (!expected.Compare(at, bytes, &mismatch)) {
          std::fprintf(stderr, "console-sim: %s\n", expected.Error().c_str());
          result = kExitFailed;
        } else if (mismatch >= 0) {
          result = kExitFailed;
          uint8_t want = 0;
          expected.Fill(static_cast<int32_t>(mismatch), 1, &want);
          const uint8_t got = bytes[static_cast<size_t>(mismatch - at)];
          std::printf("mismatch at offset %" PRId64 " (0x%" PRIX64
                      "): expected 0x%02X, read 0x%02X\n",
                      mismatch, mismatch, want, got);
        }
      }
      done += count;
    }
    const double rate = total.seconds > 0 ? total.payloadBytes / 1e6 / total.seconds : 0.0;
    std::printf("read %" PRIu64 " of %d bytes at offset %d in %.3f s, %.2f MB/s (chunk %d)\n",
                total.payloadBytes, length, arguments.offset, total.seconds, rate, chunk);
    std::printf("requests %" PRIu64 ", resends %" PRIu64 ", drops %" PRIu64 "\n", total.requests,
                total.resends, total.dropped);
    if (verify && result == kExitOk) {
      std::printf("verified OK\n");
    }
  }

  if (arguments.close) {
    const uint8_t nothing = 0;
    if (!sim.SendRaw(&nothing, 0)) {
      std::fprintf(stderr, "console-sim: close failed: %s\n", sim.Error().c_str());
      result = kExitFailed;
    }
  }
  return result;
}

}  // namespace
}  // namespace tarnwick::sim

int main(int argc, char** argv) {
  return tarnwick::sim::Run(argc, argv);
}
