// Which ignored senders are named in the log, and when.
#include "server/knock_log.h"

namespace tarnwick {

KnockLog::Tell KnockLog::Check(uint32_t sender, TimePoint now) {
  Named* entry = nullptr;
  for (size_t i = 0; i < used; ++i) {
    if (named[i].sender == sender) {
      if (now - named[i].when < kNameAge) {
        return Tell::Nothing;
      }
      entry = &named[i];
      break;
    }
  }
  // A new sender takes a free entry, else the oldest once it has aged out.
  Named* const firstFree = named.data() + used;
  if (entry == nullptr && used < named.size()) {
    entry = firstFree;
  }
  if (entry == nullptr) {
    Named* oldest = &named[0];
    for (Named& candidate : named) {
      if (candidate.when < oldest->when) {
        oldest = &candidate;
      }
    }
    if (now - oldest->when >= kNameAge) {
      entry = oldest;
    }
  }
  if (entry == nullptr) {
    // Sixteen named in ten minutes: a flood from many senders, among which
    // the console may hide. Naming them all would bury the log; one line says
    // that there are more.
    if ((toldMore && now - toldMoreAt < kNameAge) || !TakeLine(now)) {
      return Tell::Nothing;
    }
    toldMore = true;
    toldMoreAt = now;
    return Tell::MoreSenders;
  }
  if (!TakeLine(now)) {
    return Tell::Nothing;  // named at a later read request, when there is room
  }
  if (entry == firstFree) {
    ++used;
  }
  *entry = Named{sender, now};
  return Tell::Sender;
}

bool KnockLog::TakeLine(TimePoint now) {
  if (linesInWindow == 0 || now - windowStart >= std::chrono::minutes(1)) {
    windowStart = now;
    linesInWindow = 0;
  }
  if (linesInWindow >= kLinesPerMinute) {
    return false;
  }
  ++linesInWindow;
  return true;
}

}  // namespace tarnwick
