// RequestHandler: answers one worker run's datagrams in place in the one datagram buffer.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/datagram_parts.h"
#include "server/datagram_check.h"
#include "server/pacer.h"
#include "server/read_cache.h"
#include "server/server_config.h"
#include "server/unreadable_ranges.h"
#include "server/wire_format.h"

namespace tarnwick {

class MessageSink;
class ReplyChannel;
class ServerCounters;

// Answers the datagrams of one worker run. It owns the one datagram buffer:
// a request is received into it and its replies are built in place over it,
// so serving allocates nothing. It prints the marks of requests, resends and
// cache fills, with the live settings it last took from `live`.
class RequestHandler final : public ReadCache::FillListener {
 public:
  // Rounded lengths from here up are answered with the End datagram alone:
  // their block positions would pass the 32-bit range.
  static constexpr int32_t kFirstRefusedLength = 0x7FFFFC00;
  // The datagrams of a burst gathered before they go out: as many as one
  // segmented send carries (its payload at most 65507 bytes).
  static constexpr int32_t kBurstDatagrams = 63;

  RequestHandler(LiveConfigSlot& live, MessageSink& log, ReadCache& disc, ReplyChannel& channel,
                 ServerCounters& counters);
  ~RequestHandler();
  RequestHandler(const RequestHandler&) = delete;
  RequestHandler& operator=(const RequestHandler&) = delete;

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
  // Reads ahead past the request just answered until it is done, a stop
  // comes or a newer read request waits.
  void ReadAhead();
  // What a request cut short by a stop still does.
  void EndAtStop();
  // Whether a newer read request waits, after ending the request in progress
  // for it.
  bool NewerRequestCutsShort();
  // Sends the datagrams gathered since the last burst, then `end` (an End
  // datagram's header) when given, in one send.
  void SendBurst(const uint8_t* end = nullptr);
  // Waits until a resend's Data datagram may go after the last Data datagram
  // sent; false when a stop or a newer read request ended the wait, and the
  // resend is then not answered.
  bool AwaitResendTurn();
  // Takes the live settings published since the last look, if any.
  void ReadSettings();
  void FillBegins(int32_t offset) override;
  // Hands the pacer's pace to the statistics.
  void PublishPace();

  LiveConfigSlot& live;
  MessageSink& log;
  ReadCache& disc;
  ReplyChannel& channel;
  ServerCounters& counters;
  UnreadableRanges unreadable;
  Pacer pacer;

  uint8_t buffer[kDatagramSize] = {};
  // The Data datagrams of the burst being gathered, burstDatagrams of them
  // with burstPayload disc bytes: each its header here and its bytes in the
  // read cache, or in burstCopies, the read cache's staging room, when the
  // cache does not hold them (no cache, a block read by itself). One entry
  // more for the End that follows a request's last burst.
  DatagramParts burst[kBurstDatagrams + 1] = {};
  uint8_t burstHeads[kBurstDatagrams][kHeaderSize] = {};
  uint8_t burstCopies[kBurstDatagrams * kBlockSize] = {};
  uint32_t burstDatagrams = 0;
  uint64_t burstPayload = 0;
  // Whether the last text this handler logged was a mark, which leaves its
  // line open.
  bool marksOpen = false;
  // When the last Data datagram went out, if one did: resends keep the
  // pacer's gap after it.
  bool dataSent = false;
  std::chrono::steady_clock::time_point lastDataSent;
  // The most recent read request, which resend requests refer to.
  int32_t lastOffset = 0;
  int32_t lastRoundedLength = 0;
  // The offset (as the console meant it, unsigned) of the request being
  // answered when some of its blocks lie where no source can be asked; -1:
  // none.
  int64_t outOfReachOffset = -1;
  // The live settings last taken, and the slot's version they came with.
  uint64_t liveVersion = 0;
  LiveConfig config;
};

}  // namespace tarnwick
