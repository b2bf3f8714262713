// Calls on a connected TCP socket that the web page's connection loop makes: waits, reads, writes,
// shutdown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarnwick {

// A connected stream socket as the system numbers it: a descriptor on Linux,
// a SOCKET's value on Windows.
using SocketHandle = std::intptr_t;

// Waits up to `milliseconds` until `socket` can be read (or written, with
// `forWriting`); a closed or shut down socket counts as readable. 1 when it
// can, 0 when the time ran out, -1 on an error.
int WaitSocket(SocketHandle socket, bool forWriting, int milliseconds);

// Reads what has come, up to `size` bytes: their count, 0 at the end of the
// stream, -1 on an error.
int64_t ReceiveFromSocket(SocketHandle socket, void* buffer, size_t size);

// Sends up to `size` bytes without raising a signal for a closed peer: the
// count sent, -1 on an error.
int64_t SendToSocket(SocketHandle socket, const void* buffer, size_t size);

// Ends both directions of `socket`: a wait on it in another thread returns at
// once, and its peer sees the end. The socket stays open until CloseSocket.
void ShutdownSocket(SocketHandle socket);

void CloseSocket(SocketHandle socket);

// The addresses of both ends, as dotted text and port; false when the
// system cannot tell.
bool SocketEnds(SocketHandle socket, std::string* remoteAddress, int* remotePort,
                std::string* localAddress, int* localPort);

// Readies a listening socket before its bind: on Linux its port may be taken
// again at once after a restart (SO_REUSEADDR), on Windows no other socket may
// share it (SO_EXCLUSIVEADDRUSE); never port sharing, which would let another
// program take the page's connections.
void SetListeningOptions(SocketHandle socket);

// The system's reason for the last failed socket call in this thread; a
// port in use, an address this computer lacks and a refused port read alike
// on every system.
std::string LastSocketError();

}  // namespace tarnwick
