#pragma once

#include <cstdint>

#include "platform/datagram_parts.h"
#include "server/datagram_check.h"
#include "server/pacer.h"
#include "server/unreadable_ranges.h"
#include "server/wire_format.h"

namespace tarnwick {

class MessageSink;
class ReadCache;
class ReplyChannel;
class ServerCounters;
class SettingsStore;

// Answers the datagrams of one worker run. It owns the one datagram buffer:
// a request is received into it and its replies are built in place over it,
// so serving allocates nothing.
class RequestHandler {
 public:
  // Rounded lengths from here up are answered with the End datagram alone:
  // their block positions would pass the 32-bit range.
  static constexpr int32_t kFirstRefusedLength = 0x7FFFFC00;
  // The datagrams of a burst gathered before they go out: as many as one
  // segmented send carries (its payload at most 65507 bytes).
  static constexpr int32_t kBurstDatagrams = 63;

  RequestHandler(SettingsStore& settings, MessageSink& log, ReadCache& disc, ReplyChannel& channel,
                 ServerCounters& counters);

  uint8_t* Buffer() { return buffer; }
  // Handles the datagram of `length` bytes (1 to kDatagramSize) in Buffer(),
  // found to be `check` by CheckDatagram: a read request, a resend, one too
  // short, one of an unknown kind, or a resend that the session does not
  // take. The worker deals with the others.
  void HandleDatagram(DatagramCheck check, int32_t length);

 private:
  void HandleReadRequest();
  void HandleResend();
  // Logs the blocks found unreadable since the last report.
  void ReportUnreadable();
  // What a request cut short by a stop still does.
  void EndAtStop();
  // Whether a newer read request waits, after ending the request in progress
  // for it.
  bool NewerRequestCutsShort();
  // Sends the datagrams gathered since the last burst.
  void SendBurst();
  void ReadSettings();
  // Hands the pacer's pace to the statistics.
  void PublishPace();

  SettingsStore& settings;
  MessageSink& log;
  ReadCache& disc;
  ReplyChannel& channel;
  ServerCounters& counters;
  UnreadableRanges unreadable;
  Pacer pacer;

  uint8_t buffer[kDatagramSize] = {};
  // The Data datagrams of the burst being gathered, burstDatagrams of them
  // with burstPayload disc bytes: each its header here and its bytes in the
  // read cache, or in its slot of burstCopies when the cache does not hold
  // them (no cache, a refused window, a block off the disc).
  DatagramParts burst[kBurstDatagrams] = {};
  uint8_t burstHeads[kBurstDatagrams][kHeaderSize] = {};
  uint8_t burstCopies[kBurstDatagrams * kBlockSize] = {};
  uint32_t burstDatagrams = 0;
  uint64_t burstPayload = 0;
  // Whether the last text this handler logged was a mark, which leaves its
  // line open.
  bool marksOpen = false;
  // The most recent read request, which resend requests refer to.
  int32_t lastOffset = 0;
  int32_t lastRoundedLength = 0;
  // Last values read; a setting the store does not hold keeps the previous one.
  // They are read again whenever the store has changed since.
  uint64_t settingsVersion = UINT64_MAX;  // no version yet: read at first use
  int32_t echo = 0;
  int32_t debugMode = 0;
  PaceSettings pacing;
};

}  // namespace tarnwick
