// ConsoleOutput: a standard stream whose waiting text is bounded and left out by kind.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/standard_stream.h"

namespace tarnwick {

// What kind of text is put: progress marks and status redraws may be left out
// when the reader lags; failures are the last to go.
enum class OutputKind { Text, Marks, Failure, Status };

// One standard stream of the command line. Text that the stream does not
// take at once waits here, within bounds, so a reader that stops reading
// costs neither memory nor the program's time: nothing ever waits for it.
class ConsoleOutput {
 public:
  // Beyond this much waiting text, marks and status redraws are left out.
  static constexpr size_t kMarksBound = 64 * 1024;
  // Beyond this much, every text is left out, failures too.
  static constexpr size_t kTextBound = 1024 * 1024;

  explicit ConsoleOutput(int standardStream) : stream(standardStream) {}

  // Queues `text` and writes what the stream takes now.
  void Put(const std::string& text, OutputKind kind);
  // Writes what waits, as far as the stream takes it now.
  void Pump();
  // Writes what waits on each of `outputs`, in turns, for up to
  // `milliseconds` in all, then lets the rest go: one deadline for every
  // stream, so two streams that nobody reads cost the time once, not twice.
  static void FinishAll(std::initializer_list<ConsoleOutput*> outputs, int milliseconds);

  // Bytes waiting for the stream.
  size_t Waiting() const { return pending.size() - sent; }
  // The descriptor to wait on for room while text waits, else -1.
  int RoomDescriptor() const { return Waiting() > 0 && !closed ? stream.RoomDescriptor() : -1; }
  bool IsTerminal() const { return stream.IsTerminal(); }
  // Whether the stream's reader went or the stream failed: nothing more is
  // written to it.
  bool Closed() const { return closed; }
  // Whether the last text put left its line unfinished.
  bool LineOpen() const { return lineOpen; }

 private:
  // Tells what was left out, once there is room again.
  void NoteLeftOut();
  void Append(const std::string& text);

  StandardStream stream;
  std::string pending;
  size_t sent = 0;
  bool closed = false;
  bool lineOpen = false;
  uint64_t leftOutMarks = 0;
  uint64_t leftOutTexts = 0;
};

}  // namespace tarnwick
