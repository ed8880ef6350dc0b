// Host stream sockets for the network's circuits between systems: TCP on
// IPv4 addresses, non-blocking underneath, every wait bounded by a time-out
// so that the engine thread can look for interrupts between waits.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace zvk {

// Opens a listening socket on address:port ("" or "*" = every address);
// -1 on failure with the host error in *err.
int stream_listen(const char* address, uint16_t port, int* err);
// The port a listening socket was bound to (for port 0), or 0.
uint16_t stream_local_port(int fd);
// Accepts one pending connection: its descriptor (and the peer's dotted
// address in *peer), or -1 when none is pending.
int stream_accept(int fd, std::string* peer);
// Connects to address:port (a dotted address or a host name) within
// timeout_ms: the descriptor, or -1 with the host error in *err.
int stream_connect(const char* address, uint16_t port, int timeout_ms, int* err);
// The IPv4 address of a dotted address or a host name, in network byte
// order; false when it cannot be resolved.
bool stream_resolve(const char* address, uint32_t* addr);
// Sends all n bytes within timeout_ms: 0 done, -1 failed or timed out.
int stream_send(int fd, const void* data, size_t n, int timeout_ms);
// Receives what is there (up to n bytes), waiting up to timeout_ms for the
// first byte: the count, 0 when nothing came in time, -1 when the peer
// closed or the socket failed.
long stream_recv(int fd, void* data, size_t n, int timeout_ms);
// Waits up to timeout_ms until one of the n descriptors is readable (or
// the engine's wake-up pipe was posted): the index of a readable one, or -1.
int stream_wait(const int* fds, int n, int timeout_ms);
void stream_close(int fd);
// A monotonic clock in milliseconds, and a pause, for the circuits' time-outs.
int64_t stream_clock_ms();
void stream_sleep_ms(int ms);

}  // namespace zvk
