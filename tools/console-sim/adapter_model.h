// console-sim's model of the console's network adapter and the road to it, all parameters.
#pragma once

#include <cstdint>
#include <deque>

namespace tarnwick::sim {

// What the model takes as given about the console's network adapter and the
// road to it. Every figure is a parameter: none of them can be measured from
// the PC.
struct AdapterModelSettings {
  int32_t ringPages = 15;  // the adapter's receive ring, in pages of kRingPageBytes
  int32_t linkMbit = 100;  // the console's link, Mbit/s
  // Bytes of frames that a switch in front of the console's link holds while
  // that link is busy; a frame that finds it full is lost. 0: no switch, the
  // PC is cabled to the console: its own link runs at linkMbit and its send
  // queue holds every frame.
  int64_t switchBufferBytes = 0;
  int64_t drainBytesPerSecond = 3'000'000;  // the console's reads out of the ring
};

inline constexpr int32_t kRingPageBytes = 256;
// The adapter keeps each frame behind a descriptor of its own in the ring.
inline constexpr int32_t kDescriptorBytes = 4;

// The Ethernet frame that carries a UDP datagram of `udpPayload` bytes:
// UDP 8 + IPv4 20 + Ethernet header 14 + frame check 4, padded to 64.
int32_t FrameBytes(int32_t udpPayload);
// The time that frame holds the link: the frame with its preamble (8) and the
// gap after it (12), at `linkMbit`.
int64_t LinkNs(int32_t udpPayload, int32_t linkMbit);
// The whole pages that the frame and its descriptor take in the ring.
int32_t RingPagesOf(int32_t udpPayload);

enum class Arrival {
  Kept,             // in the ring; the console takes it
  DroppedAtSwitch,  // the switch's buffer was full
  DroppedInRing,    // its pages did not fit in the ring when it came in
};

// The console's adapter as a queue model on a clock of its own: frames are
// serialised on the link one after another, come into the ring when their
// last byte is in, and leave it one at a time at the drain rate; all pages of
// a frame come free when the console has read the frame. Times are
// nanoseconds on any clock that the caller keeps; the model never reads one,
// so the same calls give the same answers. Not thread-safe.
class AdapterModel {
 public:
  explicit AdapterModel(const AdapterModelSettings& settings);

  // A datagram of `udpPayload` bytes that the PC handed to the network at
  // `sentNs`. Calls come in the order of sending; a time before the previous
  // call's counts as the previous one.
  Arrival Offer(int64_t sentNs, int32_t udpPayload);

  // When the console has read the last frame kept so far (0 before any).
  int64_t TakenNs() const { return takenNs; }
  uint64_t Offered() const { return offered; }
  uint64_t DroppedAtSwitch() const { return droppedAtSwitch; }
  uint64_t DroppedInRing() const { return droppedInRing; }
  const AdapterModelSettings& Settings() const { return settings; }

 private:
  struct Held {
    int64_t untilNs;  // the moment it goes: link start (switch) or read out (ring)
    int64_t size;     // bytes (switch) or pages (ring)
  };

  // Lets go of everything whose time has come by `nowNs`.
  static void Release(std::deque<Held>* held, int64_t nowNs, int64_t* total);

  AdapterModelSettings settings;
  int64_t lastSentNs = 0;
  int64_t linkFreeNs = 0;  // the link's end of the last frame put on it
  int64_t takenNs = 0;
  std::deque<Held> waiting;  // frames in the switch, not yet on the link
  int64_t waitingBytes = 0;
  std::deque<Held> ring;  // frames in the ring, oldest first
  int64_t ringUsed = 0;   // pages
  uint64_t offered = 0;
  uint64_t droppedAtSwitch = 0;
  uint64_t droppedInRing = 0;
};

}  // namespace tarnwick::sim
