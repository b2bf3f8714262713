// UdpSocket: one IPv4 UDP socket, its waits, receives and the send methods it steps down through.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "platform/datagram_parts.h"

namespace tarnwick {

class Event;
class SendCalls;

// An IPv4 address and port, both in network byte order.
struct Ipv4Endpoint {
  uint32_t address = 0;
  uint16_t port = 0;
};

// One datagram taken by ReceiveWaiting: where its bytes go, and what came.
struct ReceivedDatagram {
  uint8_t* buffer = nullptr;
  int size = 0;    // room at `buffer`
  int length = 0;  // the whole datagram's; greater than `size` when its tail was lost
  Ipv4Endpoint sender;
  // The local address it came to, which its replies go out from, in network
  // order; 0 on a socket bound to one address, where there is no choice.
  uint32_t destination = 0;
};

// What a failed socket call meant, for the conditions that have messages of
// their own.
enum class SocketCondition {
  Other,
  AddressInUse,
  AddressNotAvailable,
  ConnectionRefused,
  MessageTooLong,
};

// How a socket sends a series of datagrams: all of them in one call with UDP
// segmentation offload, several per call, or one per call. A socket starts at
// the first its system has and steps down, once, when the system refuses it.
enum class SendMethod {
  Segments,
  Batch,
  Single,
};

// Converts dotted IPv4 text to an address in network order; text that is not
// an address gives the all-ones address.
uint32_t ParseIpv4Address(const char* text);

// A port number in network byte order.
uint16_t HostToNetworkPort(uint16_t port);

// Networking start-up and end, paired; a platform without a start-up call
// succeeds at once. On failure `errorCode` receives the start-up's error code.
bool StartNetworking(int* errorCode);
void EndNetworking();

// One UDP socket over IPv4. Error numbers are the platform's own.
class UdpSocket {
 public:
  UdpSocket();
  // Sends, receives and waits through `calls`, which outlive the socket, in
  // place of the system's own (Linux only: Windows has one send method).
  explicit UdpSocket(const SendCalls& calls);
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // From now on goes through `calls`, as the constructor that takes them;
  // before Open. Nothing on Windows.
  void UseCalls(const SendCalls& calls);

  bool Open();
  bool IsOpen() const { return handle >= 0; }
  // Bound to every address (0.0.0.0), the socket also learns each datagram's
  // destination, so that its replies can go out from the address asked.
  bool Bind(const Ipv4Endpoint& local);
  // The bound local port in host order, 0 when not bound.
  uint16_t LocalPort() const;
  // 1 when a datagram can be received, 0 when `timeoutMicroseconds` passed
  // without one, -1 on failure.
  int WaitReadable(int timeoutMicroseconds);
  // Waits without a time-out until a datagram can be received (1) or `wake`
  // is signalled (0); -1 on failure. An idle wait costs no wake-ups.
  int WaitReadable(const Event& wake);
  // The same, ending also at `deadline` (0).
  int WaitReadableUntil(const Event& wake, std::chrono::steady_clock::time_point deadline);
  // Receives one datagram into `buffer` and returns its whole length, which is
  // greater than `size` when the datagram did not fit (its tail is lost, and
  // LastError tells a message-too-long condition); -1 on failure. `sender` receives the sender's
  // endpoint.
  int Receive(void* buffer, int size, Ipv4Endpoint* sender);
  // Receives the datagrams that wait, up to `count`, into `datagrams` in the
  // order they came, without waiting for one: how many it took (0 when none
  // waited), -1 on failure. Each one's `length` is as Receive returns it.
  // Linux takes them in one call.
  int ReceiveWaiting(ReceivedDatagram* datagrams, int count);
  // The same, but when nothing waits it first waits for a datagram, without
  // a time-out, until the wait is woken: 0 then. On Linux the receive is the
  // wait, one call whether a datagram waits or not, and ShutdownReceive wakes
  // it; Windows waits for the socket's event or `wake`. On -1,
  // LastFailureWasWait tells whether the wait or the receive failed.
  int ReceiveOrWait(const Event& wake, ReceivedDatagram* datagrams, int count);
  // Ends a ReceiveOrWait in progress and makes every later one return at
  // once (Linux; nothing on Windows, where `wake` does it), from any thread.
  // Datagrams still queue and are still taken.
  void ShutdownReceive();
  // After ShutdownReceive, makes the socket wait again: closes it and opens
  // it bound to the same local endpoint (datagrams that were queued are
  // lost). True at once when receiving was not shut down.
  bool Reopen();
  bool LastFailureWasWait() const { return waitFailed; }
  // Sends one datagram; false when it could not be sent (also after
  // ShutdownSend). Every send goes out from the local address `source`
  // (network order) when it is not 0, as a reply to a datagram that came to
  // it must; 0 lets the system choose.
  bool SendTo(const void* data, int length, const Ipv4Endpoint& destination, uint32_t source = 0);
  // Sends the datagrams laid out back to back in `data`: each `segmentSize`
  // bytes but the last, which may be shorter, `totalLength` bytes in all. In
  // order, as SendTo would one by one; false when any of them could not be
  // sent (the others are still sent).
  bool SendSegments(const uint8_t* data, int segmentSize, int totalLength,
                    const Ipv4Endpoint& destination, uint32_t source = 0);
  // Sends `count` datagrams, each the concatenation of its two parts, in order
  // as SendTo would one by one; false when any of them could not be sent (the
  // others are still sent). Datagrams of one size, where only the last of a
  // series may be shorter, go out together in one segmented send.
  bool SendDatagrams(const DatagramParts* datagrams, int count, const Ipv4Endpoint& destination,
                     uint32_t source = 0);
  // The method the next SendSegments or SendDatagrams tries first; from any
  // thread.
  SendMethod SendMethodInUse() const { return sendMethod.load(std::memory_order_relaxed); }
  // Starts at `method`, or at the best the system has if that is better than
  // it can do: how a test serves through each method.
  void StartSendsWith(SendMethod method);
  // From now on every send fails; receiving goes on.
  bool ShutdownSend();
  void Close();

  // Error number of the last failed call on this socket.
  int LastError() const { return lastError; }
  static SocketCondition Classify(int errorNumber);
  // The error number of a datagram longer than the receive buffer.
  static int MessageTooLongError();
  // The receive buffer that Open asks for: room for a burst of datagrams
  // that come while the worker sends or pauses, a flood from other senders
  // included. The system may give less.
  static constexpr int kReceiveBufferBytes = 2 << 20;
  // The receive buffer the system gave, in bytes as it counts them; 0 when
  // not open.
  int ReceiveBufferBytes() const;

 private:
  // What only one system's sockets keep beside the handle; each backend
  // defines it and makes it when first needed.
  struct Native;
  // Linux: ReceiveWaiting (`wait` false) and ReceiveOrWait (true).
  int Take(ReceivedDatagram* datagrams, int count, bool wait);
  // Windows: the Native made once; one datagram with its destination.
  bool MakeNative();
  int ReceiveMessage(ReceivedDatagram* datagram);

  intptr_t handle = -1;  // a descriptor, or a SOCKET's value
  int lastError = 0;
  bool sendShutDown = false;
  // Set from the thread that stops the socket's user, read by Reopen.
  std::atomic<bool> receiveShutDown{false};
  bool destinationsKept = false;  // bound to every address: IP_PKTINFO is on
  bool waitFailed = false;
  // Atomic only so that another thread may ask which is in use.
  std::atomic<SendMethod> sendMethod{SendMethod::Segments};
  const SendCalls* sendCalls = nullptr;  // Linux: never null
  std::unique_ptr<Native> native;
};

}  // namespace tarnwick
