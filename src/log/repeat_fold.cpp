// Folds a run of one repeated message into the message and a "Last message repeated" count.
#include "log/repeat_fold.h"

#include <cstdio>
#include <utility>

namespace tarnwick {
namespace {

// A message that ends its line and holds more than line ends.
bool IsWholeLine(const std::string& text) {
  return !text.empty() && text.back() == '\n' &&
         text.find_first_not_of("\r\n") != std::string::npos;
}

}  // namespace

void RepeatFold::Take(std::string text, MessageKind kind, Clock::time_point now,
                      std::vector<Text>* out) {
  if (!last.empty() && kind == lastKind && text == last) {
    if (repeats == 0) {
      since = now;
    }
    ++repeats;
    Flush(now, false, out);
    return;
  }
  Flush(now, true, out);
  if (IsWholeLine(text)) {
    last = text;
    lastKind = kind;
  } else {
    last.clear();
  }
  out->push_back({std::move(text), kind});
}

void RepeatFold::Flush(Clock::time_point now, bool force, std::vector<Text>* out) {
  if (repeats == 0 || (!force && now - since < kHold)) {
    return;
  }
  if (repeats == 1) {
    out->push_back({last, lastKind});
  } else {
    char line[64];
    std::snprintf(line, sizeof line, "Last message repeated %llu times\n",
                  static_cast<unsigned long long>(repeats));
    out->push_back({line, lastKind});
  }
  repeats = 0;
}

void RepeatFold::Forget() {
  last.clear();
  repeats = 0;
}

}  // namespace tarnwick
