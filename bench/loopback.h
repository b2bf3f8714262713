// UDP sockets on 127.0.0.1 for the benchmarks' plain clients and peers.
#pragma once

#include <netinet/in.h>

#include <array>
#include <cstdint>

namespace tarnwick::bench {

// 127.0.0.1:`port`.
sockaddr_in LoopbackAddress(uint16_t port);
// A UDP socket bound to a free port of 127.0.0.1, put in `port`, with a
// receive buffer of 8 MiB so that a burst is not dropped.
int LoopbackSocket(uint16_t* port);
// A loopback socket whose blocking receives give up after a second, so that
// a lost datagram cannot hang a benchmark.
int ClientSocket();
// The 12-byte read request of `length` bytes at `offset`.
std::array<uint8_t, 12> ReadRequest(uint32_t offset, uint32_t length);

}  // namespace tarnwick::bench
