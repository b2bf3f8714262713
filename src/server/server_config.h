// What the disc server is given to serve with: a plain value its owner builds.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/udp_socket.h"
#include "server/pacer.h"

namespace tarnwick {

// What may change while the worker serves: it takes a new value at the points
// where a request looks at its pacing and its marks.
struct LiveConfig {
  PaceSettings pace;
  bool echo = false;   // a mark per request, resend and cache fill
  bool debug = false;  // a line per request instead of the marks
};

// What a set-up takes: where to bind, whom to answer, how much to cache.
struct ServerConfig {
  Ipv4Endpoint local;                     // address and port in network order
  uint32_t consoleAddress = 0xFFFFFFFFu;  // network order; all ones answers no one
  int32_t cacheMiB = 0;                   // 0 or less: no cache
  LiveConfig live;
};

// The live settings handed from the front end's thread to the worker. A
// publish takes a small lock for a copy; the worker only tries it and keeps
// what it has when the lock is held, so it never waits and never allocates.
class LiveConfigSlot {
 public:
  void Publish(const LiveConfig& config) {
    const std::lock_guard<std::mutex> hold(lock);
    value = config;
    version.fetch_add(1, std::memory_order_release);
  }
  // The value published last; from any thread.
  LiveConfig Latest() {
    const std::lock_guard<std::mutex> hold(lock);
    return value;
  }
  // Copies a value newer than `*seen` into `*out`; false when there is none
  // (or a publish holds the lock just now: the next look takes it).
  bool TakeNewer(uint64_t* seen, LiveConfig* out) {
    if (version.load(std::memory_order_acquire) == *seen) {
      return false;
    }
    std::unique_lock<std::mutex> hold(lock, std::try_to_lock);
    if (!hold.owns_lock()) {
      return false;
    }
    *out = value;
    *seen = version.load(std::memory_order_relaxed);
    return true;
  }

 private:
  std::mutex lock;
  LiveConfig value;
  std::atomic<uint64_t> version{0};
};

// Where the server's lines that tell what to change in the settings come
// from: the owner knows the settings file, the server does not.
class ServerAdvice {
 public:
  // A read request from `from` was ignored: the console's address is `console`
  // (both network order).
  virtual void TellIgnoredSender(uint32_t from, uint32_t console) = 0;
  // Read requests from further senders are ignored and no longer named, after
  // `named` senders in ten minutes.
  virtual void TellIgnoredSenders(int named, uint32_t console) = 0;

 protected:
  ~ServerAdvice() = default;
};

}  // namespace tarnwick
