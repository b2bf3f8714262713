// StandardStream: standard output or error for a program that must never wait on its reader.
#pragma once

#include <cstdint>
#include <string>

namespace tarnwick {

// Standard output (1) or standard error (2) for a program that must never
// wait on a reader: a write takes what the stream accepts at once.
class StandardStream {
 public:
  explicit StandardStream(int stream);

  // Writes a leading piece of `data` without waiting for the reader: the count
  // written, 0 when the stream takes nothing now, -1 when it is closed (its
  // reader went) or failed. A closed stream stays closed.
  int32_t WriteSome(const char* data, int32_t length);
  // Whether the stream is a terminal.
  bool IsTerminal() const;
  // The descriptor to wait on for room (-1 where writes never wait).
  int RoomDescriptor() const;

 private:
  int descriptor;
};

// Makes a write to a stream whose reader has gone fail instead of ending the
// program. False on failure.
bool KeepRunningWhenReaderCloses();

// For a program that has no console of its own (a window program): writes
// `text` whole to the standard output it was started with, when that is a
// file, pipe or console, else to the console of the program that started it
// (a command prompt). False when there is none, and nothing was written.
bool WriteToStartingConsole(const std::string& text);

}  // namespace tarnwick
