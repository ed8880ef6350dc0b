// Round trips of the client library against a minimal server thread on
// 127.0.0.1 that answers the login and local-variable gets: the cost the
// library and the loopback add to each request.  Run by hand:
//   build/bench/client_roundtrip [count]
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "client/api/include/zvkapi.h"

namespace {

// Loops because a stream socket may deliver fewer bytes than asked for. False on end of stream or
// an error, even after part of the data has come; n of 0 gives true at once.
bool read_exact(int fd, char* p, size_t n) {
    while (n > 0) {
        const ssize_t got = ::recv(fd, p, n, 0);
        if (got <= 0) return false;
        p += got;
        n -= size_t(got);
    }
    return true;
}

bool read_field(int fd, std::string* out) {
    unsigned char w[4];
    if (!read_exact(fd, reinterpret_cast<char*>(w), 4)) return false;
    // The length comes most significant byte first; unsigned bytes keep values from 128 up from
    // being sign-extended.
    const uint32_t n = uint32_t(w[0]) << 24 | uint32_t(w[1]) << 16 | uint32_t(w[2]) << 8 | w[3];
    out->assign(n, '\0');
    return read_exact(fd, out->data(), n);
}

// The inverse of read_field: each cast keeps the low eight bits, so a length of 300 goes out as 00
// 00 01 2C.
void put_field(std::string& out, const std::string& text) {
    const auto n = uint32_t(text.size());
    out += char(n >> 24);
    out += char(n >> 16);
    out += char(n >> 8);
    out += char(n);
    out += text;
}

// Serves one connection: each request is a command, a count and that many further fields. Q or a
// closed connection ends the loop, and with it the thread.
void serve(int listener) {
    const int fd = ::accept(listener, nullptr, nullptr);
    // Without Nagle's algorithm a small reply is not held back waiting for an acknowledgement,
    // which would distort the timing.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    for (;;) {
        std::string command, count;
        if (!read_field(fd, &command) || !read_field(fd, &count)) break;
        std::vector<std::string> fields(size_t(std::atoi(count.c_str())));
        for (std::string& f : fields)
            if (!read_field(fd, &f)) break;
        std::string reply;
        if (command == "L") {
            const uint32_t challenge = uint32_t(std::atoi(fields.back().c_str()));
            put_field(reply, "V");
            put_field(reply, "5");
            // Unsigned arithmetic, wrapping at 2^32 before the remainder: a challenge of 2 gives
            // 80297 % 58481 = 21816.
            put_field(reply, std::to_string((challenge * 31547u + 17203u) % 58481u));
            put_field(reply, "0");
            put_field(reply, "");
            put_field(reply, "4.4.1");
            put_field(reply, "0");
        } else if (command == "Q") {
            break;
        } else {
            // Other commands get this fixed reply with no look-up, so the figure holds almost no
            // server work.
            put_field(reply, "R");
            put_field(reply, "1");
            put_field(reply, "value");
        }
        ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    }
    ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port lets the system choose a free one; getsockname reads it back for the login.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener, 1);
    socklen_t len = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    // The socket already listens, so the login can connect before the thread reaches accept.
    std::thread server(serve, listener);

    const int32_t c = ZVK_LOGIN("127.0.0.1", ntohs(a.sin_port), nullptr, nullptr, nullptr, 0, 0);
    if (c <= 0 || c >= 10000) {
        std::fprintf(stderr, "login failed: %d\n", int(c));
        return 1;
    }
    char value[64];
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        if (ZVK_LOCAL_GET(c, "X", value, 63) != 0) {
            std::fprintf(stderr, "request %d failed\n", i);
            return 1;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Must precede the join: serve returns only once the connection ends or Q arrives.
    ZVK_LOGOUT(c);
    server.join();
    ::close(listener);
    std::printf("%d local gets in %.3f s: %.1f us each\n", count, seconds, seconds * 1e6 / count);
    return 0;
}
