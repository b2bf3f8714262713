// Answers read and resend requests block by block, paced, and the console's close.
#include "server/request_handler.h"

#include <algorithm>
#include <chrono>

#include "log/message_sink.h"
#include "server/reply_channel.h"
#include "server/server_statistics.h"

namespace tarnwick {

RequestHandler::RequestHandler(LiveConfigSlot& liveSlot, MessageSink& messageSink,
                               ReadCache& readCache, ReplyChannel& replyChannel,
                               ServerCounters& serverCounters)
    : live(liveSlot),
      log(messageSink),
      disc(readCache),
      channel(replyChannel),
      counters(serverCounters),
      unreadable(messageSink) {
  live.TakeNewer(&liveVersion, &config);
  pacer.Configure(config.pace);
  // The statistics show the pace from the start.
  PublishPace();
  disc.ReportFillsTo(this);
  disc.StageIn(burstCopies, static_cast<int32_t>(sizeof burstCopies));
}

RequestHandler::~RequestHandler() {
  disc.ReportFillsTo(nullptr);
  disc.StageIn(nullptr, 0);
}

// Called wherever the worker looks at "Echo", "Debug Mode" and the pacing
// settings, so that a change made in the window takes effect at once (the
// pacing at the next block); while nothing changes, it costs one atomic load.
void RequestHandler::ReadSettings() {
  if (!live.TakeNewer(&liveVersion, &config)) {
    return;
  }
  pacer.Configure(config.pace);
  PublishPace();
}

void RequestHandler::FillBegins(int32_t offset) {
  ReadSettings();
  // Both leave the line open: a fill in the read-ahead after a request
  // comes after its "." or its "OK" line.
  if (config.debug) {
    log.Printf("Cache fill, ");
    marksOpen = true;
  } else if (config.echo && offset != 0) {
    log.Printf("C");
    marksOpen = true;
  }
}

void RequestHandler::PublishPace() {
  counters.SetPace(pacer.Automatic(), pacer.Controller().Gap());
}

void RequestHandler::HandleDatagram(DatagramCheck check, int32_t length) {
  ReadSettings();
  switch (check) {
    case DatagramCheck::TooShort:
      if (config.debug) {
        log.Printf("Only received %d bytes - ignoring\n", length);
        marksOpen = false;
      }
      counters.CountIgnored();
      break;
    case DatagramCheck::Resend:
      HandleResend();
      break;
    case DatagramCheck::ReadRequest:
      HandleReadRequest();
      break;
    case DatagramCheck::Unknown:
      counters.CountIgnored();
      log.Fail("Unknown packet : %04X %04X\n", ReadLittle16(buffer), ReadLittle16(buffer + 2));
      marksOpen = false;
      break;
    case DatagramCheck::OtherPort:
      counters.CountIgnored();
      if (config.debug) {
        log.Printf("Resend or close from another port than the last read request's ignored\n");
        marksOpen = false;
      }
      break;
    case DatagramCheck::NoRequestYet:
      counters.CountIgnored();
      if (config.debug) {
        log.Printf("Resend before any read request ignored\n");
        marksOpen = false;
      }
      break;
    case DatagramCheck::Foreign:
    case DatagramCheck::Oversized:
    case DatagramCheck::Closed:
      break;
  }
}

void RequestHandler::HandleReadRequest() {
  // Taken out before the first reply overwrites them.
  const auto offset = static_cast<int32_t>(ReadBig32(buffer + 4));
  const uint32_t length = ReadBig32(buffer + 8);
  const auto roundedLength = static_cast<int32_t>((length + 31u) & ~31u);
  const bool refused = roundedLength < 0 || roundedLength >= kFirstRefusedLength;
  // A length far past the disc's end would hold the worker for as long as its
  // zeros take (most of an hour for 2 GiB at the default pace): the request
  // is served as one of the disc's own size at most.
  const int32_t served = refused ? roundedLength : disc.ServedLength(roundedLength);
  lastOffset = offset;
  lastRoundedLength = served;
  counters.CountReadRequest();

  ReadSettings();
  if (config.debug) {
    log.Printf("DVD Request: src: %10d, len: %08d...", offset, roundedLength);
  }

  if (!refused) {
    disc.BeginRequest(offset, served);
    pacer.BeginRequest(static_cast<uint32_t>(served / kBlockSize) + 1);
    PublishPace();
    using Clock = std::chrono::steady_clock;
    // Pauses aim at deadlines counted from here, the pacer's periods added
    // up, so that a pause's overshoot is taken from the next pause.
    const Clock::time_point start = channel.Now();
    int64_t deadlineNs = 0;
    burstDatagrams = 0;
    burstPayload = 0;
    // Whether a datagram of this request has gone out.
    bool sent = false;
    for (int32_t position = 0; position <= served; position += kBlockSize) {
      // A stop ends the request here: no further block, not even those
      // gathered for the burst, and no End.
      if (channel.StopRequested()) {
        EndAtStop();
        return;
      }
      const auto blockIndex = static_cast<uint32_t>(position / kBlockSize);
      const int32_t payload = std::min(served - position, kBlockSize);
      const int64_t blockOffset = int64_t{offset} + position;
      // The gathered blocks go before a block that the source is read for:
      // no datagram waits behind a slow read (a drive's, with no cache), and
      // those that point into the cache or the staging room go before the
      // read changes what is there.
      if (disc.ReadsSource(blockOffset, payload)) {
        sent = sent || burstDatagrams > 0;
        SendBurst();
        // A newer request is looked for before every read once something
        // has gone: a slow source's run may take long.
        if (sent && NewerRequestCutsShort()) {
          return;
        }
      }
      uint8_t* head = burstHeads[burstDatagrams];
      WriteKind(head, PacketKind::Data);
      WriteBig16(head + 2, static_cast<uint16_t>(blockIndex & 0xFFFF));
      const uint8_t* bytes = nullptr;
      const BlockRead read = disc.ReadRequestBlock(blockOffset, payload, &bytes);
      if (read == BlockRead::Stopped) {
        EndAtStop();
        return;
      }
      // A block the source could not read is left out: the console asks for
      // it again after the End, and its resend asks the source again. One
      // that no source can be asked for is left out too, never sent as
      // zeros, and the request is logged once.
      if (read == BlockRead::OutOfReach) {
        if (outOfReachOffset < 0) {
          outOfReachOffset = static_cast<uint32_t>(offset);
        }
        counters.CountUnreadable();
      } else if (read == BlockRead::Unreadable) {
        unreadable.Add(blockOffset, payload);
        counters.CountUnreadable();
      } else {
        burst[burstDatagrams] = {head, kHeaderSize, bytes, payload};
        ++burstDatagrams;
        burstPayload += static_cast<uint32_t>(payload);
      }
      ReadSettings();
      const int64_t pause = pacer.PauseAfter(blockIndex);
      // The last burst waits for the End and goes out with it, in one send,
      // unless a pause comes between them.
      const bool lastBlock = served - position < kBlockSize;
      const bool burstEnds =
          (pause > 0 || (!lastBlock && burstDatagrams == kBurstDatagrams)) && burstDatagrams > 0;
      if (burstEnds) {
        SendBurst();
        sent = true;
      }
      if (pause > 0) {
        deadlineNs += pause;
        const int64_t nowNs =
            std::chrono::duration_cast<std::chrono::nanoseconds>(channel.Now() - start).count();
        // A burst that is late already (a slow fill, say) goes at once, and
        // the schedule starts again from it: the time lost is not made up by
        // sending faster than the settings say. Evenly spaced blocks make up
        // a little, never going closer than the pacer's least gap.
        const int64_t nextNs = pacer.NextSend(&deadlineNs, nowNs);
        if (nextNs > nowNs) {
          channel.PauseUntil(start + std::chrono::nanoseconds(nextNs));
        }
      }
      if (burstEnds && NewerRequestCutsShort()) {
        return;
      }
    }
    // The End carries the number of the request's last block, as the last
    // Data datagram built in place did.
    WriteBig16(buffer + 2, static_cast<uint16_t>((served / kBlockSize) & 0xFFFF));
  }

  ReadSettings();
  if (config.debug) {
    log.Printf("OK\n");
    marksOpen = false;
  } else if (config.echo) {
    log.Printf(".");
    marksOpen = true;
  }
  ReportUnreadable();
  WriteKind(buffer, PacketKind::End);
  if (refused) {
    channel.Send(buffer, kHeaderSize);
    return;
  }
  SendBurst(buffer);
  ReadAhead();
}

void RequestHandler::ReadAhead() {
  // Between the console's requests: a newer request or a stop ends it at the
  // next piece, and a request that finds it cut short reads its own blocks.
  while (!channel.StopRequested() && !channel.NewerRequestWaiting() && disc.ReadAheadPiece()) {
  }
}

void RequestHandler::HandleResend() {
  const uint16_t block = ReadBig16(buffer + 2);
  const int32_t start = int32_t{block} * kBlockSize;
  counters.CountResendRequest();
  pacer.CountResend();

  ReadSettings();
  if (config.debug) {
    log.Printf("Packet Dropped: %04X\n", ReadLittle16(buffer + 2));
    marksOpen = false;
  } else if (config.echo) {
    log.Printf("X");
    marksOpen = true;
  }

  WriteKind(buffer, PacketKind::Data);
  WriteBig16(buffer + 2, block);
  uint8_t end[kHeaderSize];
  WriteKind(end, PacketKind::End);
  WriteBig16(end + 2, block);
  // A block at or past the end of the last request (or before any request) is
  // answered with an empty Data datagram.
  const int64_t remaining = int64_t{lastRoundedLength} - start;
  const auto payload = static_cast<int32_t>(std::clamp<int64_t>(remaining, 0, kBlockSize));
  const int64_t blockOffset = int64_t{lastOffset} + start;
  // An unreadable block gets the End alone, as if its Data datagram were
  // lost: the console asks again, and so the source is asked again. One out
  // of reach was logged with its request.
  const BlockRead read = disc.ReadBlock(buffer + kHeaderSize, blockOffset, payload);
  const bool readable = read == BlockRead::Ready;
  if (read == BlockRead::OutOfReach) {
    counters.CountUnreadable();
  } else if (!readable) {
    unreadable.Add(blockOffset, payload);
    counters.CountUnreadable();
    ReportUnreadable();
  } else if (!AwaitResendTurn()) {
    return;
  }

  // The Data datagram and the End in one send.
  DatagramParts reply[2];
  int32_t count = 0;
  if (readable) {
    reply[count++] = {buffer, kHeaderSize, buffer + kHeaderSize, payload};
  }
  reply[count++] = {end, kHeaderSize, nullptr, 0};
  channel.SendBurst(reply, count);
  if (readable) {
    counters.CountData(static_cast<uint32_t>(payload));
    dataSent = true;
    lastDataSent = channel.Now();
  }
}

bool RequestHandler::AwaitResendTurn() {
  // The block was read first: a slow read of the source spends the wait.
  const int64_t gap = pacer.ResendGap();
  if (gap <= 0 || !dataSent) {
    return true;
  }
  const auto due = lastDataSent + std::chrono::nanoseconds(gap);
  if (channel.Now() >= due) {
    return true;
  }
  channel.PauseUntil(due);
  if (channel.StopRequested()) {
    EndAtStop();
    return false;
  }
  // The console has moved on to a newer request, whose blocks share these
  // numbers: an answer now could pass for one of its blocks or its End.
  if (channel.NewerRequestWaiting()) {
    ReadSettings();
    if (config.debug) {
      log.Printf("Resend of block %u not sent: a newer read request waits\n",
                 static_cast<unsigned>(ReadBig16(buffer + 2)));
      marksOpen = false;
    }
    return false;
  }
  return true;
}

void RequestHandler::SendBurst(const uint8_t* end) {
  const uint32_t data = burstDatagrams;
  uint32_t count = data;
  if (end != nullptr) {
    burst[count++] = {end, kHeaderSize, nullptr, 0};
  }
  if (count == 0) {
    return;
  }
  channel.SendBurst(burst, static_cast<int32_t>(count));
  if (data > 0) {
    counters.CountData(data, burstPayload);
    dataSent = true;
    lastDataSent = channel.Now();
  }
  burstDatagrams = 0;
  burstPayload = 0;
}

bool RequestHandler::NewerRequestCutsShort() {
  // Looked at after a burst has gone out, so that a request is never cut
  // before it has sent anything: a newer read request from the console says
  // that it has given up on this one, and waits for its answer.
  if (!channel.NewerRequestWaiting()) {
    return false;
  }
  // Neither the rest nor an End: the console takes neither any more, and an
  // End might pass for the newer request's.
  ReadSettings();
  if (config.debug) {
    log.Printf("cut short by a newer read request\n");
    marksOpen = false;
  }
  ReportUnreadable();
  return true;
}

void RequestHandler::EndAtStop() {
  // The stop's own line has ended any line of marks.
  marksOpen = false;
  ReportUnreadable();
}

void RequestHandler::ReportUnreadable() {
  if (outOfReachOffset >= 0) {
    log.Fail(
        "%sRead request at offset %lld reaches past the first 2 GiB, all that the console's "
        "offsets address; those blocks were not sent (use a disc image of at most 2 GiB)\n",
        marksOpen ? "\n" : "", static_cast<long long>(outOfReachOffset));
    marksOpen = false;
    outOfReachOffset = -1;
  }
  if (unreadable.Report(marksOpen)) {
    marksOpen = false;
  }
}

}  // namespace tarnwick
