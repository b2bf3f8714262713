// ChildProcess: a program run with its output collected, waited on and signalled.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace tarnwick::test {

// A program run with its standard output and error collected.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();  // kills and reaps a child that still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Start(const std::string& program, const std::vector<std::string>& arguments,
             const std::string& directory);
  // Collects output until standard output holds `text` (true) or `timeout`
  // passes or the child ends (false).
  bool WaitForOutput(const std::string& text,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // The same for standard error.
  bool WaitForErrors(const std::string& text,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));
  void Signal(int number);
  // Waits for the end, collecting the rest of the output; the exit status,
  // or -1 when it did not end within `timeout` or ended by a signal.
  int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // Reads what is there, waiting up to `milliseconds`; false once every
  // stream that is read is closed.
  bool Collect(int milliseconds);

  // Plays a reader that goes: standard output's pipe is closed on this side.
  void CloseOutput();
  // Plays a reader that stops reading: standard output's pipe fills up.
  void LeaveOutputUnread() { readOutput = false; }
  // Before Start: both pipes are full when the child begins, and stay unread.
  void StartWithBothPipesFull() {
    fullPipes = true;
    readOutput = false;
    readErrors = false;
  }

  const std::string& Output() const { return output; }
  const std::string& Errors() const { return errors; }

 private:
  int pid = -1;
  bool readOutput = true;
  bool readErrors = true;
  bool fullPipes = false;
  int outputPipe = -1;
  int errorPipe = -1;
  std::string output;
  std::string errors;
};

}  // namespace tarnwick::test
