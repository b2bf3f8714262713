// console-sim: reads a range of disc bytes from a disc server the way the
// console does, optionally dropping replies on purpose and checking every
// byte against the image the server should be serving.

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "console_sim.h"
#include "expected_disc.h"
#include "sim_options.h"

namespace tarnwick::sim {
namespace {

// Scripts can tell the outcomes apart by these values: 1 covers a socket, read, comparison or
// close failure, 2 a bad command line or a --verify or --rom file that cannot be opened. The help
// text promises 3 for the time limit, so that one must not change alone.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitTimeLimit = 3;

// Bytes read and checked at a time, so a long range needs little memory.
constexpr int32_t kPieceBytes = 16 << 20;

// Fields are summed by hand, so a counter added to ReadStats stays 0 in the report until it is
// added here too.
void Add(ReadStats* total, const ReadStats& piece) {
  total->requests += piece.requests;
  total->resends += piece.resends;
  total->dataReceived += piece.dataReceived;
  total->dropped += piece.dropped;
  total->payloadBytes += piece.payloadBytes;
  total->seconds += piece.seconds;
  total->modelOffered += piece.modelOffered;
  total->modelDroppedAtSwitch += piece.modelDroppedAtSwitch;
  total->modelDroppedInRing += piece.modelDroppedInRing;
  total->modelSeconds += piece.modelSeconds;
}

// The model's line: what it was, what it lost and how long the read took on it.
void PrintModel(const AdapterModelSettings& model, const ReadStats& total) {
  // Both kinds of loss count towards the share: 3 frames lost in the ring and 1 at the switch out
  // of 200 offered print as 2.0 %. The zero checks below keep an empty run from dividing by zero.
  const double lost = static_cast<double>(total.modelDroppedAtSwitch + total.modelDroppedInRing);
  const double share = total.modelOffered > 0 ? 100.0 * lost / total.modelOffered : 0.0;
  const double rate = total.modelSeconds > 0 ? total.payloadBytes / 1e6 / total.modelSeconds : 0.0;
  std::printf(
      "model: link %d Mbit/s, ring %d pages, drain %.3g MB/s, switch buffer %" PRId64 " bytes\n",
      model.linkMbit, model.ringPages, model.drainBytesPerSecond / 1e6, model.switchBufferBytes);
  std::printf("model: frames %" PRIu64 ", lost %" PRIu64 " in the ring and %" PRIu64
              " at the switch (%.1f %%), read in %.3f s modelled, %.2f MB/s\n",
              total.modelOffered, total.modelDroppedInRing, total.modelDroppedAtSwitch, share,
              total.modelSeconds, rate);
}

int Run(int argc, char** argv) {
  Arguments arguments;
  std::string problem;
  if (!ParseArguments(argc, argv, &arguments, &problem)) {
    std::fprintf(stderr, "console-sim: %s\nTry 'console-sim --help' for more information.\n",
                 problem.c_str());
    return kExitUsage;
  }
  if (arguments.help) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }

  // The files are opened before the socket, so a wrong path ends the run before anything is sent
  // to the server.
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
    // The effective chunk is taken first so that a piece is a whole number of requests and only
    // the last one of the range can be short. A chunk of 100000 gives 16777216 / 100000 = 167
    // requests, a piece of 16700000 bytes. A chunk above 16 MiB makes the quotient 0, and std::max
    // then picks the chunk itself.
    const int32_t chunk = EffectiveChunk(arguments.chunk);
    // With a time limit a piece is one request, so that the read stops soon
    // after the limit.
    const int32_t piece =
        arguments.timeLimitSeconds ? chunk : std::max(chunk, kPieceBytes / chunk * chunk);
    const int32_t length = *arguments.length;
    ReadStats total;
    std::vector<uint8_t> bytes;
    int64_t mismatch = -1;
    for (int32_t done = 0; done < length && result == kExitOk;) {
      // Only time spent inside Read counts, not the comparisons, and the check comes before a
      // piece, so a request under way is finished first.
      if (arguments.timeLimitSeconds && total.seconds >= *arguments.timeLimitSeconds) {
        result = kExitTimeLimit;
        break;
      }
      const int32_t count = std::min(piece, length - done);
      // This cannot overflow, as CheckTogether refuses an offset plus length above INT32_MAX.
      const int32_t at = arguments.offset + done;
      ReadStats stats;
      // Read appends, so without this the bytes would no longer start at disc offset `at`.
      bytes.clear();
      const bool read = sim.Read(at, count, chunk, &bytes, &stats);
      // Added before the result is looked at, so that what a failed read counted still reaches the
      // totals.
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
          // The mismatch is a disc offset, not an index: 4100 in a piece read at 4096 is byte 4.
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
    if (arguments.sim.model) {
      PrintModel(*arguments.sim.model, total);
    }
    // A run cut short by the limit also counts as verified, because each piece read by then was
    // compared.
    if (verify && (result == kExitOk || result == kExitTimeLimit)) {
      std::printf("verified OK\n");
    }
    if (result == kExitTimeLimit) {
      std::printf("stopped at the time limit of %.3g s\n", *arguments.timeLimitSeconds);
    }
  }

  // This runs after a failed or stopped read too, so the server's worker is told to end in those
  // cases as well. A failed send replaces the earlier result, even the time limit's status.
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
