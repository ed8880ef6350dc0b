// The network transport library: TCP socket circuits and network circuits
// on POSIX sockets.  Every socket is non-blocking; where a call would
// block, the library hands the wait to the program (its pointer block's
// wait), which watches the socket together with its own wake-up and ends
// the wait when the job is interrupted or the circuit is aborted.
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <array>

#include "base/transport.h"
#include "database/net/net.h"



using namespace zvk;

extern "C" {
extern zvk_ptrs* ZvkPtrs;
extern const tcp_lib_vect tcp_h_vect;
extern const net_driver dtcpdrv;
}

namespace {

constexpr auto version_text() {
    std::array<char, sizeof kProductVersion> a{};
    for (size_t i = 0; i < a.size(); ++i) a[i] = kProductVersion[i];
    return a;
}

// Status values of failures (negative errno, or these).
constexpr int kFailAborted = -4;
constexpr int kFailResolve = -7;
constexpr int kFailTimeout = -ETIMEDOUT;

constexpr int kSlice = 200;  // ms between checks of an abort request

enum class Wait { ready, timeout, stopped };

// Waits for fd (events 1 read, 2 write) up to timeout_ms (-1 forever);
// stops when abort becomes non-zero or the program reports an interrupt.
Wait wait_fd(int fd, int events, int timeout_ms, const volatile int32_t* abort) {
    int left = timeout_ms;
    for (;;) {
        if (abort && *abort) return Wait::stopped;
        struct pollfd p = {fd, short(((events & 1) ? POLLIN : 0) | ((events & 2) ? POLLOUT : 0)), 0};
        if (::poll(&p, 1, 0) > 0) return Wait::ready;
        if (left == 0) return Wait::timeout;
        int slice = left < 0 || left > kSlice ? kSlice : left;
        if (ZvkPtrs && ZvkPtrs->wait) {
            if (ZvkPtrs->wait(fd, events, slice)) return Wait::stopped;
        } else {
            ::poll(&p, 1, slice);
        }
        if (left > 0) left = left > slice ? left - slice : 0;
    }
}

int nonblocking_socket() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return fd;
}

// Connects to addr:port (IPv4, network order) within timeout_ms (-1: no
// limit); the socket, or a negative status.
int connect_to(uint32_t addr, uint16_t port, const volatile int32_t* abort, int timeout_ms = -1) {
    int fd = nonblocking_socket();
    if (fd < 0) return -errno;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = addr;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        if (errno != EINPROGRESS) {
            int e = errno;
            ::close(fd);
            return -e;
        }
        Wait w = wait_fd(fd, 2, timeout_ms, abort);
        int err = 0;
        socklen_t len = sizeof err;
        if (w != Wait::ready || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err) {
            ::close(fd);
            if (w == Wait::timeout) return kFailTimeout;
            return w == Wait::stopped ? kFailAborted : -(err ? err : ECONNREFUSED);
        }
    }
    return fd;
}

bool resolve(const char* host, uint32_t* addr) {
    in_addr a{};
    if (::inet_pton(AF_INET, host, &a) == 1) {
        *addr = a.s_addr;
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) return false;
    *addr = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(res);
    return true;
}

int64_t clock_ms() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The milliseconds left until deadline (-1: none): -1 for no limit.
int left_ms(int64_t deadline) {
    if (deadline < 0) return -1;
    int64_t left = deadline - clock_ms();
    return left <= 0 ? 0 : int(left > 0x7FFFFFFF ? 0x7FFFFFFF : left);
}

// One wait of a send or receive that would block, at most a slice, then
// the caller tries again (the socket had nothing a moment ago, so there is
// no need to look before waiting): 0 go on, or the failure status when the
// deadline has passed or the wait was stopped.
int wait_once(int fd, int events, int64_t deadline, const volatile int32_t* abort) {
    const int left = left_ms(deadline);
    if (left == 0) return kFailTimeout;
    if (abort && *abort) return kFailAborted;
    const int slice = left < 0 || left > kSlice ? kSlice : left;
    if (ZvkPtrs && ZvkPtrs->wait) return ZvkPtrs->wait(fd, events, slice) ? kFailAborted : 0;
    struct pollfd p = {fd, short(((events & 1) ? POLLIN : 0) | ((events & 2) ? POLLOUT : 0)), 0};
    ::poll(&p, 1, slice);
    return 0;
}

// Sends all n bytes before deadline (a clock_ms value, -1 none); 0, or a
// negative status.
int send_all(int fd, const uint8_t* p, size_t n, const volatile int32_t* abort, int64_t deadline = -1) {
    while (n > 0) {
        ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
        if (k > 0) {
            p += k;
            n -= size_t(k);
            continue;
        }
        if (k < 0 && errno == EINTR) continue;
        if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const int w = wait_once(fd, 2, deadline, abort);
            if (w) return w;
            continue;
        }
        return k < 0 ? -errno : -EPIPE;
    }
    return 0;
}

// Reads exactly n bytes before deadline (-1 none), and up to `more` bytes
// beyond them when they have already come (counted in *extra); 0, or a
// negative status (-EPIPE at the end).
int recv_all(int fd, uint8_t* p, size_t n, const volatile int32_t* abort, int64_t deadline = -1,
             size_t more = 0, size_t* extra = nullptr) {
    while (n > 0) {
        ssize_t k = ::recv(fd, p, n + more, 0);
        if (k > 0) {
            if (size_t(k) > n) {
                *extra = size_t(k) - n;
                return 0;
            }
            p += k;
            n -= size_t(k);
            continue;
        }
        if (k == 0) return -EPIPE;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            const int w = wait_once(fd, 1, deadline, abort);
            if (w) return w;
            continue;
        }
        return -errno;
    }
    return 0;
}

// Every wait of a network circuit (connect, send, receive) is bounded by
// the program's reply time-out (net_ctl, seconds; 30 when it is 0).
int circuit_timeout_ms() {
    const auto* ctl = ZvkPtrs ? static_cast<const net_ctl*>(ZvkPtrs->net_ctl) : nullptr;
    const int s = ctl && ctl->reply_timeout ? ctl->reply_timeout : 30;
    return s * 1000;
}

int64_t circuit_deadline() { return clock_ms() + circuit_timeout_ms(); }

// A circuit operation's answer from a send or receive status: 0 done, 2
// the time-out ran out, 1 any other failure.
int circuit_status(int r) { return r == 0 ? 0 : r == kFailTimeout ? 2 : 1; }

void fail(tcp_chan* c, int status) {
    c->status = status;
    c->error = 1;
}

// The peer's address as "a.b.c.d,port" at the start of the output buffer.
void note_peer(tcp_chan* c, const sockaddr_in& sa) {
    char ip[INET_ADDRSTRLEN] = "";
    ::inet_ntop(AF_INET, &sa.sin_addr, ip, sizeof ip);
    std::snprintf(c->output, kTcpBufferSize, "%s,%u", ip, unsigned(ntohs(sa.sin_port)));
    std::memcpy(c->address + kTcpAddrPeer, &sa.sin_addr, 4);
    c->out_fill = 0;
}

void set_port(tcp_chan* c, int port) {
    uint16_t p = uint16_t(port);
    std::memcpy(c->address + kTcpAddrPort, &p, 2);
}

// ---- the ten operations ---------------------------------------------------------

int t_open(tcp_chan* c) {
    if (!c || !c->input || !c->output) return 1;
    c->in_fill = c->in_index = 0;
    c->out_fill = 0;
    c->abort = 0;
    return 0;
}

int t_close(tcp_chan* c) {
    // Descriptor 0 is a socket like any other; -1 is none.
    if (c->socket >= 0) ::close(c->socket);
    c->socket = -1;
    c->flags = uint16_t(c->flags & ~kTcpConnected);
    return 0;
}

int t_read(tcp_chan* c, int timeout_s) {
    if (c->in_index >= c->in_fill) c->in_fill = c->in_index = 0;
    if (c->socket < 0) {
        c->flags |= kTcpReadEnd;
        return 0;
    }
    if (c->in_fill >= kTcpBufferSize) {
        // The device has not taken what is there: move it down.
        std::memmove(c->input, c->input + c->in_index, size_t(c->in_fill - c->in_index));
        c->in_fill = int16_t(c->in_fill - c->in_index);
        c->in_index = 0;
    }
    c->abort = 0;
    const int timeout_ms = timeout_s < 0 ? -1 : timeout_s * 1000;
    for (;;) {
        ssize_t k = ::recv(c->socket, c->input + c->in_fill, size_t(kTcpBufferSize - c->in_fill), 0);
        if (k > 0) {
            c->in_fill = int16_t(c->in_fill + k);
            return 0;
        }
        if (k == 0) {
            c->flags |= kTcpReadEnd;
            return 0;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            c->flags |= kTcpReadError;
            fail(c, -errno);
            return 0;
        }
        Wait w = wait_fd(c->socket, 1, timeout_ms, &c->abort);
        if (w == Wait::timeout) {
            c->flags |= kTcpReadTimeout;
            return 0;
        }
        if (w == Wait::stopped) {
            c->abort = 0;
            c->flags |= kTcpReadAbort;
            return 0;
        }
    }
}

// A device circuit's send gives up when the peer has taken none of a
// buffer's bytes for this long: a peer that stops reading must not hold the
// job (a server serving many connections in one job would stall them all).
// The stream is cut mid-buffer then, so the socket is shut down: every later
// send fails at once and reads see the end.
constexpr int kDeviceSendTimeoutMs = 10000;

int t_send(tcp_chan* c) {
    if (c->out_fill <= 0) return 0;
    const size_t n = size_t(c->out_fill);
    c->out_fill = 0;
    if (c->socket < 0) {
        fail(c, -ENOTCONN);
        return 0;
    }
    int r = 0;
    const int64_t deadline = clock_ms() + kDeviceSendTimeoutMs;
    if (c->flags & kTcpRecord) {
        uint8_t len[2] = {uint8_t(n >> 8), uint8_t(n)};
        r = send_all(c->socket, len, 2, &c->abort, deadline);
    }
    if (r == 0) r = send_all(c->socket, reinterpret_cast<uint8_t*>(c->output), n, &c->abort, deadline);
    c->abort = 0;
    if (r == kFailTimeout) ::shutdown(c->socket, SHUT_RDWR);
    if (r != 0) fail(c, r);
    return 0;
}

int t_abort(tcp_chan* c) {
    if (c) c->abort = 1;
    if (ZvkPtrs && ZvkPtrs->wake) ZvkPtrs->wake();
    return 0;
}

int t_write(tcp_chan* c, const char* p, int count) {
    while (count > 0) {
        if (c->out_fill >= kTcpBufferSize) {
            t_send(c);
            if (c->error) return 0;
        }
        int room = kTcpBufferSize - c->out_fill;
        int k = count < room ? count : room;
        std::memcpy(c->output + c->out_fill, p, size_t(k));
        c->out_fill = int16_t(c->out_fill + k);
        p += k;
        count -= k;
    }
    return 0;
}

tcp_chan* t_connect(tcp_chan* c, const char* address, int port, tcp_circnew_fn circnew,
                    const void*, const void*) {
    c->abort = 0;
    c->status = 0;
    c->error = 0;
    if (port <= 0 || port > 65535) {
        fail(c, -EINVAL);
        return nullptr;
    }
    // A circuit the device marked as a server listens; its address, when
    // given, is the local one to listen on.  Any other address is a peer's.
    const bool listen_at = (c->flags & kTcpServer) && address && *address;
    if (address && *address && !listen_at) {
        uint32_t addr = 0;
        if (!resolve(address, &addr)) {
            fail(c, kFailResolve);
            return nullptr;
        }
        int fd = connect_to(addr, uint16_t(port), &c->abort);
        c->abort = 0;
        if (fd < 0) {
            fail(c, fd);
            return nullptr;
        }
        if (c->socket >= 0) ::close(c->socket);
        c->socket = fd;
        c->in_fill = c->in_index = 0;
        set_port(c, port);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(uint16_t(port));
        sa.sin_addr.s_addr = addr;
        note_peer(c, sa);
        return c;
    }
    // Listening: the socket is made once and stays; each call accepts one
    // connection into a new circuit.  Without a local address the socket
    // listens on every address of the machine and this call accepts the
    // first connection; with one it listens there only, and the call
    // returns the circuit at once (the later calls, without an address,
    // accept).
    if (listen_at && c->socket >= 0) {
        fail(c, -EISCONN);
        return nullptr;
    }
    if (c->socket < 0) {
        uint32_t local = htonl(INADDR_ANY);
        if (listen_at && !resolve(address, &local)) {
            fail(c, kFailResolve);
            return nullptr;
        }
        int fd = nonblocking_socket();
        if (fd < 0) {
            fail(c, -errno);
            return nullptr;
        }
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(uint16_t(port));
        sa.sin_addr.s_addr = local;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 8) != 0) {
            int e = errno;
            ::close(fd);
            fail(c, -e);
            return nullptr;
        }
        c->socket = fd;
        set_port(c, port);
        if (listen_at) return c;
    }
    for (;;) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        int fd = ::accept4(c->socket, reinterpret_cast<sockaddr*>(&peer), &len,
                           SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            tcp_chan* n = circnew ? circnew(nullptr, 0) : nullptr;
            if (!n) {
                ::close(fd);
                fail(c, -ENOMEM);
                return nullptr;
            }
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            n->socket = fd;
            n->in_fill = n->in_index = n->out_fill = 0;
            note_peer(n, peer);
            return n;
        }
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            fail(c, -errno);
            return nullptr;
        }
        if (wait_fd(c->socket, 1, -1, &c->abort) != Wait::ready) {
            c->abort = 0;
            fail(c, kFailAborted);
            return nullptr;
        }
    }
}

int t_attach(net_circ* circuit, int socket) {
    if (!circuit || socket < 0) return 1;
    circuit->handle = intptr_t(socket) + 1;
    return 0;
}

int t_connect_desc(const tcp_conn_desc* d, int* word, uint8_t* area, int size) {
    if (!d) return -EINVAL;
    int fd = connect_to(d->address, d->port, nullptr, circuit_timeout_ms());
    if (word) *word = fd >= 0 ? 1 : 0;
    if (area && size >= 8) {
        std::memset(area, 0, size_t(size));
        std::memcpy(area, &d->address, 4);
        std::memcpy(area + 4, &d->port, 2);
    }
    return fd;
}

int t_read_n(int socket, uint8_t* p, int n) {
    if (socket < 0 || n <= 0) return 0;
    for (;;) {
        ssize_t k = ::recv(socket, p, size_t(n), 0);
        if (k >= 0) return int(k);
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -errno;
        if (wait_fd(socket, 1, -1, nullptr) != Wait::ready) return kFailAborted;
    }
}

// ---- the network driver ---------------------------------------------------------

int socket_of(const net_circ* c) { return c && c->handle > 0 ? int(c->handle - 1) : -1; }

// 0 sent, 2 the time-out ran out, 1 any other failure.
int d_send(net_circ* c, const uint8_t* p, int length) {
    int fd = socket_of(c);
    if (fd < 0 || length < 0) return 1;
    const int r = send_all(fd, p, size_t(length), nullptr, circuit_deadline());
    return circuit_status(r);
}

int d_init(net_link*, net_ctl*) { return 0; }
int d_close(net_link*) { return 0; }
int d_service(net_link*) { return 0; }
int d_open(int, net_circ*, int) { return 0; }
int d_post(net_circ*) { return 0; }

intptr_t d_connect(int connect, net_circ* c) {
    if (!c) return 0;
    if (!connect) {
        int fd = socket_of(c);
        if (fd >= 0) ::close(fd);
        c->handle = 0;
        return 0;
    }
    uint32_t addr = 0;
    std::memcpy(&addr, c->addr, 4);
    int fd = connect_to(addr, c->port, nullptr, circuit_timeout_ms());
    return fd < 0 ? 0 : intptr_t(fd) + 1;
}

// One whole packet: "ZVKTCPLA" packets carry a 16-bit big-endian length
// (header included, at least 8), "OMILLA" packets a 32-bit little-endian
// length of what follows (a header of 12 at least).  A length that does
// not fit the caller's room is a failure: nothing past the room is read.
// A "ZVKTCPLA" packet of odd length is followed by a pad byte (the next
// one starts at an even offset), or the next packet's length would be
// read one byte early.  The pad byte is dropped when it is there; one that
// has not come yet is dropped before the next packet, so that a whole
// packet is handed over at once.  Every wait is bounded by the reply
// time-out.  0 received, 2 the time-out ran out (the stream may stand
// mid-packet: the caller ends the circuit), 1 any other failure.
int d_receive(net_circ* c, uint8_t* p, int* length) {
    int fd = socket_of(c);
    if (fd < 0 || !length || *length < 16) return 1;
    const bool omilla = c->agent && c->agent->protocol == 3;
    const size_t head = omilla ? 4 : 2;
    const int64_t deadline = circuit_deadline();
    int r = 0;
    if (!omilla && (c->pending & kCircPadPending)) {
        uint8_t pad;
        r = recv_all(fd, &pad, 1, nullptr, deadline);
        if (r != 0) return circuit_status(r);
        c->pending = uint8_t(c->pending & ~kCircPadPending);
    }
    r = recv_all(fd, p, head, nullptr, deadline);
    if (r != 0) return circuit_status(r);
    size_t total = omilla ? size_t(load_u32le(p)) + 4 : size_t(load_u16be(p));
    if (total < (omilla ? kOmHeader : kPktHeader) || total > size_t(*length)) return 1;
    // The pad byte comes with the rest when it is there (the room holds
    // it: an odd length is below the even room).
    const bool pad = !omilla && (total & 1) && total < size_t(*length);
    size_t extra = 0;
    r = recv_all(fd, p + head, total - head, nullptr, deadline, pad ? 1 : 0, &extra);
    if (r != 0) return circuit_status(r);
    if (!omilla && (total & 1) && extra == 0) {
        uint8_t b;
        ssize_t k;
        do k = ::recv(fd, &b, 1, MSG_DONTWAIT);
        while (k < 0 && errno == EINTR);
        if (k != 1) c->pending = uint8_t(c->pending | kCircPadPending);
    }
    *length = int(total);
    return 0;
}

}  // namespace

extern "C" {
zvk_ptrs* ZvkPtrs = nullptr;
extern const std::array<char, sizeof kProductVersion> ZvkProductVersion;
const std::array<char, sizeof kProductVersion> ZvkProductVersion = version_text();
const tcp_lib_vect tcp_h_vect = {t_open,  t_close,   t_read,   t_send,         t_abort,
                                            t_write, t_connect, t_attach, t_connect_desc, t_read_n};
const net_driver dtcpdrv = {
    {'T', 'C', 'P', '/', 'I', 'P', 0, 0}, nullptr, d_send, d_init, d_close, nullptr, d_service,
    nullptr, d_open, d_post, d_connect, nullptr, d_receive};
}
