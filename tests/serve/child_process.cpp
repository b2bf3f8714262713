// Runs a program as a child with its standard output and error collected.
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

// Runs a program with its standard output and error each led into a pipe, and gathers what arrives
// in two strings. Start makes the pipes and the child; after that Collect does all the reading,
// and WaitForOutput, WaitForErrors and Wait call it in a loop until their deadline, so waiting on
// one stream drains the other too. A pid or descriptor of -1 means there is none, and the other
// methods test for that before they act.
extern char** environ;

namespace tarnwick::test {

ChildProcess::~ChildProcess() {
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  for (int descriptor : {outputPipe, errorPipe}) {
    if (descriptor >= 0) {
      close(descriptor);
    }
  }
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& directory) {
  int outputEnds[2];
  int errorEnds[2];
  // Close-on-exec leaves the child only the two copies that dup2 makes. Were it to inherit a read
  // end too, it would not get a broken pipe after CloseOutput.
  if (pipe2(outputEnds, O_CLOEXEC) != 0 || pipe2(errorEnds, O_CLOEXEC) != 0) {
    return false;
  }
  if (fullPipes) {
    // As small as a pipe gets, then filled: nothing the child writes fits.
    for (const int end : {outputEnds[1], errorEnds[1]}) {
      fcntl(end, F_SETPIPE_SZ, 4096);
      // The kernel may round the requested size up, so the filler is measured by the size it
      // reports.
      const int capacity = fcntl(end, F_GETPIPE_SZ);
      const std::string filler(static_cast<size_t>(capacity > 0 ? capacity : 65536), 'x');
      if (write(end, filler.data(), filler.size()) != static_cast<ssize_t>(filler.size())) {
        return false;
      }
    }
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outputEnds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errorEnds[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  const int result = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this side holds a write end, read cannot report the end of the stream and Collect would
  // go on waiting.
  close(outputEnds[1]);
  close(errorEnds[1]);
  outputPipe = outputEnds[0];
  errorPipe = errorEnds[0];
  if (result != 0) {
    pid = -1;
    return false;
  }
  return true;
}

void ChildProcess::CloseOutput() {
  if (outputPipe >= 0) {
    close(outputPipe);
    outputPipe = -1;
  }
}

bool ChildProcess::Collect(int milliseconds) {
  // poll skips an entry with a negative descriptor and leaves its revents at 0, so an unread or
  // closed stream needs no case of its own below.
  const int outputFrom = readOutput ? outputPipe : -1;
  const int errorsFrom = readErrors ? errorPipe : -1;
  pollfd entries[2] = {{outputFrom, POLLIN, 0}, {errorsFrom, POLLIN, 0}};
  if (outputFrom < 0 && errorsFrom < 0) {
    return false;
  }
  if (poll(entries, 2, milliseconds) <= 0) {
    return true;
  }
  std::string* targets[2] = {&output, &errors};
  int* pipes[2] = {&outputPipe, &errorPipe};
  for (int i = 0; i < 2; ++i) {
    // A hang-up sets revents without POLLIN; the read then returns 0 and the pipe is closed here.
    if (entries[i].revents == 0) {
      continue;
    }
    char buffer[4096];
    const ssize_t length = read(*pipes[i], buffer, sizeof buffer);
    if (length > 0) {
      targets[i]->append(buffer, static_cast<size_t>(length));
    } else {
      close(*pipes[i]);
      *pipes[i] = -1;
    }
  }
  return (readOutput && outputPipe >= 0) || (readErrors && errorPipe >= 0);
}

bool ChildProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (output.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline || !Collect(20)) {
      return output.find(text) != std::string::npos;
    }
  }
  return true;
}

bool ChildProcess::WaitForErrors(const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (errors.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline || !Collect(20)) {
      return errors.find(text) != std::string::npos;
    }
  }
  return true;
}

void ChildProcess::Signal(int number) {
  if (pid > 0) {
    kill(pid, number);
  }
}

int ChildProcess::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (Collect(20)) {
    if (std::chrono::steady_clock::now() > deadline) {
      return -1;
    }
  }
  int status = 0;
  // A child can close its streams and run on, so its end is polled separately, under the same
  // deadline.
  while (pid > 0) {
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) {
      // The system may give a reaped number to another process, so neither Signal nor the
      // destructor may use it again.
      pid = -1;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      return -1;
    }
    usleep(10000);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tarnwick::test
