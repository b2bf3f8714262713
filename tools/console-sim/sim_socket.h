// console-sim's own UDP socket on the system's calls, apart from the server's network code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarnwick::sim {

// Parses dotted IPv4 text into an address in network order; false when the
// text is no such address.
bool ParseIpv4(const std::string& text, uint32_t* address);
uint16_t PortToNetwork(uint16_t port);
uint16_t PortFromNetwork(uint16_t port);

// The UDP socket of console-sim, on the system's own calls: the tool keeps its
// network code apart from the server's, so that a fault there cannot hide.
// Failures put the call and the system's reason into `error`.
class SimSocket {
 public:
  SimSocket() = default;
  ~SimSocket();
  SimSocket(const SimSocket&) = delete;
  SimSocket& operator=(const SimSocket&) = delete;

  // Opens, asks for a receive buffer of `receiveBufferBytes` (0: the
  // system's) and binds to `address` (network order) and `port` (host order).
  bool Open(uint32_t address, uint16_t port, int receiveBufferBytes, std::string* error);
  bool IsOpen() const { return handle >= 0; }
  void Close();
  // The bound port in host order.
  uint16_t LocalPort() const;
  // Sends one datagram to `address` and `port` (both network order).
  bool SendTo(const void* data, size_t length, uint32_t address, uint16_t port, std::string* error);
  // 1 when a datagram waits, 0 after `milliseconds` without one, -1 on failure.
  int Wait(int milliseconds, std::string* error);
  // Receives one datagram: its length, kTryAgain when nothing useful came (an
  // interrupted call, an earlier send's refusal), -1 on failure. The sender's
  // address and port are in network order.
  int Receive(void* buffer, size_t size, uint32_t* address, uint16_t* port, std::string* error);
  // How long the datagram that Receive last took had waited in the socket,
  // by the system's receive time stamp; 0 where the system gives none.
  int64_t QueuedNs() const { return queuedNs; }

  static constexpr int kTryAgain = -2;

 private:
  intptr_t handle = -1;
  int64_t queuedNs = 0;
};

}  // namespace tarnwick::sim
