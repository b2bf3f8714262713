// The pacer: when a read request's Data datagrams go out.
//
// A console's network adapter holds only a few datagrams at once, and its
// software drains them more slowly than a PC can send them, so the server
// paces its blocks rather than sending a request's blocks as fast as the
// network takes them. By default it sends bursts: "Frequency" blocks back to
// back, then a pause of "Delay" ms (the first burst holds one block more).
// "Even Pacing" keeps that average rate but spaces the blocks evenly, one
// every Delay / Frequency ms, which a small receive ring takes without
// losing any to a burst. "Auto Pace" spaces the blocks evenly at a rate of
// its own (RateController): it starts at the configured rate (at the
// ceiling with Delay 0) and moves with the console's resend requests, each
// read request judged when the next one comes. The pacer knows no clock:
// the worker asks its schedule (PaceSchedule), block by block, how long to
// pause, and tells it of every read request and resend request. The answers
// to resend requests are spaced as the blocks are: evenly spaced blocks keep
// their gap after the last Data datagram sent, while bursts answer at once.
#pragma once

#include <cstdint>

#include "server/pace_schedule.h"
#include "server/rate_controller.h"

namespace tarnwick {

// The pacing settings as the worker last read them.
struct PaceSettings {
  int32_t delay = 0;       // "Delay": ms per Frequency blocks; 0 sends without pauses
  int32_t frequency = 0;   // "Frequency": blocks per Delay ms (0 as 1, a sign ignored)
  bool even = false;       // "Even Pacing": one block every Delay / Frequency ms
  bool automatic = false;  // "Auto Pace": the rate follows the console's resends
  // "Auto Pace Ceiling": KiB/s, the highest automatic rate (1 at the least).
  // Who configures gives it: the setting, or the value the settings take
  // while it is unset.
  int32_t ceiling = 0;
};

class Pacer {
 public:
  // Takes new settings; they apply from the next block on. A changed Delay or
  // Frequency, or automatic pacing switched on, starts the automatic rate
  // again from the configured pace.
  void Configure(const PaceSettings& settings);
  // A read request of `blocks` Data datagrams begins: the previous one is
  // judged.
  void BeginRequest(uint32_t blocks);
  // A resend request came, for the request in progress or the last one.
  void CountResend();

  // The schedule of the blocks from here on.
  const PaceSchedule& Schedule() const { return schedule; }
  int64_t PauseAfter(uint32_t blockIndex) const { return schedule.PauseAfter(blockIndex); }
  int64_t NextSend(int64_t* deadlineNs, int64_t nowNs) const {
    return schedule.NextSend(deadlineNs, nowNs);
  }
  // Nanoseconds that a resend's Data datagram keeps after the Data datagram
  // sent before it, so that a batch of resends reaches a small receive ring
  // no faster than the blocks they stand for: the gap of evenly spaced (or
  // automatic) pacing; 0, at once, with bursts or without pauses.
  int64_t ResendGap() const { return schedule.EvenGap(); }

  bool Automatic() const { return settings.automatic; }
  // The automatic rate, where it stands; it paces only while Automatic().
  const RateController& Controller() const { return automatic; }

 private:
  // The configured pace in blocks per second; the ceiling for Delay 0.
  double ConfiguredRate() const;
  PaceSchedule ScheduleNow() const;

  PaceSettings settings;
  RateController automatic;
  PaceSchedule schedule;
  // The read request in progress, which the next one judges, and the resend
  // requests counted against it.
  bool requestOpen = false;
  uint32_t requestBlocks = 0;
  uint32_t requestResends = 0;
};

}  // namespace tarnwick
