// The console adapter model: frames over the link, held by a switch, dropped when it is full.
#include "adapter_model.h"

#include <algorithm>

namespace tarnwick::sim {
namespace {

constexpr int32_t kUdpIpHeaders = 8 + 20;
constexpr int32_t kEthernetHeaderAndCheck = 14 + 4;
constexpr int32_t kShortestFrame = 64;
// Preamble with its start delimiter, and the gap before the next frame.
constexpr int32_t kPreambleAndGap = 8 + 12;

}  // namespace

int32_t FrameBytes(int32_t udpPayload) {
  return std::max(kShortestFrame, udpPayload + kUdpIpHeaders + kEthernetHeaderAndCheck);
}

int64_t LinkNs(int32_t udpPayload, int32_t linkMbit) {
  // 8 bits a byte at linkMbit * 10^6 bits a second.
  return int64_t{FrameBytes(udpPayload) + kPreambleAndGap} * 8000 / linkMbit;
}

int32_t RingPagesOf(int32_t udpPayload) {
  return (FrameBytes(udpPayload) + kDescriptorBytes + kRingPageBytes - 1) / kRingPageBytes;
}

AdapterModel::AdapterModel(const AdapterModelSettings& given) : settings(given) {}

void AdapterModel::Release(std::deque<Held>* held, int64_t nowNs, int64_t* total) {
  while (!held->empty() && held->front().untilNs <= nowNs) {
    *total -= held->front().size;
    held->pop_front();
  }
}

Arrival AdapterModel::Offer(int64_t sentNs, int32_t udpPayload) {
  ++offered;
  const int64_t now = std::max(sentNs, lastSentNs);
  lastSentNs = now;

  // The link: a frame starts when it is sent or when the one before it is
  // through, whichever is later.
  const int64_t frame = FrameBytes(udpPayload);
  if (settings.switchBufferBytes > 0) {
    Release(&waiting, now, &waitingBytes);
    // A frame that finds the link free goes straight on; only waiting ones fill the buffer.
    if (linkFreeNs > now && waitingBytes + frame > settings.switchBufferBytes) {
      ++droppedAtSwitch;
      return Arrival::DroppedAtSwitch;
    }
  }
  const int64_t start = std::max(now, linkFreeNs);
  const int64_t in = start + LinkNs(udpPayload, settings.linkMbit);
  linkFreeNs = in;
  if (settings.switchBufferBytes > 0 && start > now) {
    waiting.push_back({start, frame});
    waitingBytes += frame;
  }

  // The ring, when the frame's last byte is in: the console has read out,
  // and so freed, every frame whose reading ended by then.
  Release(&ring, in, &ringUsed);
  const int64_t pages = RingPagesOf(udpPayload);
  if (ringUsed + pages > settings.ringPages) {
    ++droppedInRing;
    return Arrival::DroppedInRing;
  }
  // The console reads frames one at a time, each once it is wholly in.
  const int64_t readBytes = frame + kDescriptorBytes;
  const int64_t readNs =
      (readBytes * 1'000'000'000 + settings.drainBytesPerSecond - 1) / settings.drainBytesPerSecond;
  takenNs = std::max(in, takenNs) + readNs;
  ring.push_back({takenNs, pages});
  ringUsed += pages;
  return Arrival::Kept;
}

}  // namespace tarnwick::sim
