// One standard stream of tarnwick-serve, with its bounded queue for a reader that falls behind.
#include "serve/console_output.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <thread>

namespace tarnwick {
namespace {

// How often Finish looks for room again.
constexpr auto kFinishStep = std::chrono::milliseconds(5);

}  // namespace

void ConsoleOutput::Put(const std::string& text, OutputKind kind) {
  if (closed || text.empty()) {
    return;
  }
  const size_t waiting = Waiting();
  // Bounds are tested before appending, so one text may overshoot them. Marks are counted in
  // bytes, other texts one by one, and status is dropped uncounted.
  if (waiting >= kTextBound) {
    if (kind == OutputKind::Marks) {
      leftOutMarks += text.size();
    } else if (kind != OutputKind::Status) {
      ++leftOutTexts;
    }
    return;
  }
  if (waiting >= kMarksBound && (kind == OutputKind::Marks || kind == OutputKind::Status)) {
    if (kind == OutputKind::Marks) {
      leftOutMarks += text.size();
    }
    return;
  }
  if (kind != OutputKind::Status && waiting < kMarksBound) {
    NoteLeftOut();
  }
  Append(text);
  Pump();
}

void ConsoleOutput::NoteLeftOut() {
  if (leftOutMarks == 0 && leftOutTexts == 0) {
    return;
  }
  char note[160];
  std::snprintf(note, sizeof note,
                "%s(%" PRIu64 " progress marks and %" PRIu64
                " messages not shown: the output was not being read)\n",
                lineOpen ? "\n" : "", leftOutMarks, leftOutTexts);
  leftOutMarks = 0;
  leftOutTexts = 0;
  Append(note);
}

// The text must not be empty, because its last character decides whether a later note needs a line
// break first.
void ConsoleOutput::Append(const std::string& text) {
  // Written bytes are dropped before the buffer grows.
  if (sent > 0 && sent == pending.size()) {
    pending.clear();
    sent = 0;
  } else if (sent >= kMarksBound) {
    pending.erase(0, sent);
    sent = 0;
  }
  pending += text;
  lineOpen = text.back() != '\n';
}

// If the stream takes 4096 bytes at a time, 10000 waiting bytes go out as 4096, 4096 and 1808. A
// result of 0 keeps the rest for a later call.
void ConsoleOutput::Pump() {
  while (!closed && Waiting() > 0) {
    const size_t left = Waiting();
    const auto piece = static_cast<int32_t>(left > INT32_MAX ? INT32_MAX : left);
    const int32_t written = stream.WriteSome(pending.data() + sent, piece);
    if (written < 0) {
      // The reader went: printing ends, serving goes on.
      closed = true;
      pending.clear();
      sent = 0;
      return;
    }
    if (written == 0) {
      return;
    }
    sent += static_cast<size_t>(written);
  }
  if (Waiting() == 0) {
    pending.clear();
    sent = 0;
  }
}

void ConsoleOutput::FinishAll(std::initializer_list<ConsoleOutput*> outputs, int milliseconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (ConsoleOutput* output : outputs) {
    if (!output->closed) {
      output->NoteLeftOut();
    }
  }
  for (;;) {
    bool waiting = false;
    for (ConsoleOutput* output : outputs) {
      output->Pump();
      waiting = waiting || (!output->closed && output->Waiting() > 0);
    }
    if (!waiting || std::chrono::steady_clock::now() >= deadline) {
      break;
    }
    std::this_thread::sleep_until(
        std::min(std::chrono::steady_clock::now() + kFinishStep, deadline));
  }
  for (ConsoleOutput* output : outputs) {
    output->pending.clear();
    output->sent = 0;
  }
}

}  // namespace tarnwick
