// Host stream sockets (see host_stream.h).
#include "platform/host_stream.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <time.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace zvk {

namespace {

// Makes the descriptor return EAGAIN where it would block, which the send, receive and accept
// calls below count on. Switching off TCP's delayed sending (TCP_NODELAY) lets small messages
// leave at once instead of waiting for earlier bytes to be acknowledged.
void nonblocking(int fd) {
    int fl = fcntl(fd, F_GETFL, 0);
    if (fl >= 0) fcntl(fd, F_SETFL, fl | O_NONBLOCK);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Fills *sa for bind or connect; null, "" and "*" become the wildcard address.
bool resolve(const char* address, uint16_t port, sockaddr_in* sa) {
    std::memset(sa, 0, sizeof *sa);
    sa->sin_family = AF_INET;
    sa->sin_port = htons(port);
    if (!address || !*address || std::strcmp(address, "*") == 0) {
        sa->sin_addr.s_addr = htonl(INADDR_ANY);
        return true;
    }
    // A dotted address is taken as it stands; other text goes to the host's name lookup, whose
    // first IPv4 result is used.
    if (inet_pton(AF_INET, address, &sa->sin_addr) == 1) return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(address, nullptr, &hints, &res) != 0 || !res) return false;
    sa->sin_addr = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
    freeaddrinfo(res);
    return true;
}

// True when poll reports something for the descriptor, which includes an error or a hang-up, so
// the caller's next socket call or SO_ERROR has to tell success from failure. A signal starts the
// wait again.
bool wait_for(int fd, short events, int timeout_ms) {
    pollfd p{fd, events, 0};
    for (;;) {
        int r = poll(&p, 1, timeout_ms);
        if (r < 0 && errno == EINTR) continue;
        return r > 0;
    }
}

}  // namespace

int stream_listen(const char* address, uint16_t port, int* err) {
    sockaddr_in sa;
    if (!resolve(address, port, &sa)) {
        *err = EINVAL;
        return -1;
    }
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *err = errno;
        return -1;
    }
    int one = 1;
    // Lets a restarted listener bind its port while old connections on it are still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, 16) != 0) {
        *err = errno;
        close(fd);
        return -1;
    }
    // With nothing pending, stream_accept then returns -1 at once instead of blocking.
    nonblocking(fd);
    return fd;
}

uint16_t stream_local_port(int fd) {
    sockaddr_in sa{};
    socklen_t n = sizeof sa;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &n) != 0) return 0;
    return ntohs(sa.sin_port);
}

int stream_accept(int fd, std::string* peer) {
    sockaddr_in sa{};
    socklen_t n = sizeof sa;
    int c = accept4(fd, reinterpret_cast<sockaddr*>(&sa), &n, SOCK_CLOEXEC);
    if (c < 0) return -1;
    // On Linux an accepted socket does not inherit the listener's O_NONBLOCK, so it is set anew.
    nonblocking(c);
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &sa.sin_addr, text, sizeof text);
    if (peer) *peer = text;
    return c;
}

bool stream_resolve(const char* address, uint32_t* addr) {
    sockaddr_in sa{};
    // An empty address is refused here because resolve would turn it into the wildcard.
    if (!address || !*address || !resolve(address, 0, &sa)) return false;
    *addr = sa.sin_addr.s_addr;
    return true;
}

int stream_connect(const char* address, uint16_t port, int timeout_ms, int* err) {
    sockaddr_in sa;
    if (!resolve(address, port, &sa)) {
        *err = EINVAL;
        return -1;
    }
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *err = errno;
        return -1;
    }
    nonblocking(fd);
    // A non-blocking connect normally answers EINPROGRESS and goes on in the background; the
    // socket turns writable when the attempt ends, well or badly.
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        if (errno != EINPROGRESS || !wait_for(fd, POLLOUT, timeout_ms)) {
            *err = errno == EINPROGRESS ? ETIMEDOUT : errno;
            close(fd);
            return -1;
        }
        int e = 0;
        socklen_t n = sizeof e;
        // Writability alone does not mean connected: SO_ERROR holds the outcome, 0 or an error
        // such as ECONNREFUSED.
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &e, &n);
        if (e != 0) {
            *err = e;
            close(fd);
            return -1;
        }
    }
    return fd;
}

// Loops because send may take only part: of 10000 bytes with 4000 accepted, p moves on by 4000 and
// 6000 remain. After -1 some bytes may already have gone out, so repeating the whole message would
// duplicate them.
int stream_send(int fd, const void* data, size_t n, int timeout_ms) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE, which by
        // default ends the process.
        ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
        if (w > 0) {
            p += w;
            n -= size_t(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_for(fd, POLLOUT, timeout_ms)) continue;
        return -1;
    }
    return 0;
}

// Tries to read before it waits, so data already there costs no poll. The results differ from
// recv's: its 0 (peer closed) becomes -1, and 0 here means nothing yet.
long stream_recv(int fd, void* data, size_t n, int timeout_ms) {
    for (;;) {
        ssize_t r = recv(fd, data, n, 0);
        if (r > 0) return long(r);
        if (r == 0) return -1;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        if (timeout_ms <= 0 || !wait_for(fd, POLLIN, timeout_ms)) return 0;
        timeout_ms = 0;   // one wait only: what came is read above
        ssize_t again = recv(fd, data, n, 0);
        if (again > 0) return long(again);
        if (again == 0) return -1;
        // Readiness without data, or a signal, counts as nothing yet, so the caller may simply
        // call again.
        return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
    }
}

// When several are ready the lowest index wins. A signal ends the wait early with -1, just as a
// time-out does.
int stream_wait(const int* fds, int n, int timeout_ms) {
    std::vector<pollfd> p(size_t(n > 0 ? n : 0));
    for (int i = 0; i < n; ++i) p[size_t(i)] = pollfd{fds[i], POLLIN, 0};
    int r = poll(p.data(), nfds_t(p.size()), timeout_ms);
    if (r <= 0) return -1;
    // Any event counts, not just POLLIN: poll also reports hang-ups and errors, and the next read
    // on that descriptor shows which it was.
    for (int i = 0; i < n; ++i)
        if (p[size_t(i)].revents) return i;
    return -1;
}

void stream_close(int fd) {
    if (fd >= 0) close(fd);
}

int64_t stream_clock_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    // 12 s and 345678901 ns give 12000 + 345 = 12345.
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void stream_sleep_ms(int ms) {
    // 1500 ms becomes 1 s and 500000000 ns; the split keeps the nanoseconds below one second, as
    // nanosleep requires.
    timespec t{ms / 1000, long(ms % 1000) * 1000000L};
    // An interrupted nanosleep writes the time left back into t, so the loop sleeps only the
    // remainder.
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

}  // namespace zvk
