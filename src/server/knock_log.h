// Which read requests from senders other than the console are told in the log.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace tarnwick {

// The line "Read request from ... ignored" is how a user whose "GC Address"
// names the wrong machine finds the console: each sender is named once in ten
// minutes, at most four lines a minute, from a fixed table of 16 senders whose
// entries age out, so that a flood costs nothing but the check and a console
// at a new address is named again however many others came before it.
// Nothing is allocated per datagram. Times come from the caller, so that a
// test can move them.
class KnockLog {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  enum class Tell : uint8_t {
    Nothing,
    Sender,       // name the sender
    MoreSenders,  // say once that further senders go unnamed
  };

  static constexpr size_t kSenders = 16;
  static constexpr std::chrono::minutes kNameAge{10};
  static constexpr int kLinesPerMinute = 4;

  // What to tell of a read request from `sender` (network order) at `now`.
  Tell Check(uint32_t sender, TimePoint now);

 private:
  struct Named {
    uint32_t sender = 0;
    TimePoint when;
  };

  // Whether the minute's lines leave room for one more now; counts it if so.
  bool TakeLine(TimePoint now);

  std::array<Named, kSenders> named{};
  size_t used = 0;
  // With every entry fresh, further senders are not named: one line says so,
  // once in ten minutes.
  bool toldMore = false;
  TimePoint toldMoreAt;
  int linesInWindow = 0;
  TimePoint windowStart;
};

}  // namespace tarnwick
