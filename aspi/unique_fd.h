// UniqueFd: owns one file descriptor and closes it when it goes or is replaced.
#pragma once

#include <unistd.h>

#include <utility>

namespace tarnwick::aspi {

// Owns one file descriptor and closes it when it goes or is replaced.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int descriptor) : fd(descriptor) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd = other.Release();
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const { return fd; }
  bool IsOpen() const { return fd >= 0; }
  int Release() { return std::exchange(fd, -1); }
  void Reset() {
    if (fd >= 0) {
      close(fd);
      fd = -1;
    }
  }

 private:
  int fd = -1;
};

}  // namespace tarnwick::aspi
