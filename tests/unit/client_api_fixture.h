// A scripted server for the client library's tests: a thread on 127.0.0.1
// that expects exact request bytes and answers with exact reply bytes, and
// helpers that spell fields, requests and replies.
#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/mman.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "client/api/connection.h"
#include "client/api/include/zvkapi.h"

namespace client_test {

// A field: 4-byte big-endian length and the bytes.
inline std::string F(const std::string& text) {
    std::string out;
    const auto n = uint32_t(text.size());
    out += char(n >> 24);
    out += char(n >> 16);
    out += char(n >> 8);
    out += char(n);
    return out + text;
}

inline std::string word(uint32_t n) {
    std::string out;
    out += char(n >> 24);
    out += char(n >> 16);
    out += char(n >> 8);
    out += char(n);
    return out;
}

// A request or reply: each text a field, in order.
inline std::string fields(std::initializer_list<std::string> texts) {
    std::string out;
    for (const std::string& t : texts) out += F(t);
    return out;
}

struct Step {
    enum Kind { expect, send, close, pause, accept, swallow } kind;
    std::string bytes;
    int ms = 0;
};

inline Step expect(std::string bytes) { return {Step::expect, std::move(bytes)}; }
inline Step send(std::string bytes) { return {Step::send, std::move(bytes)}; }
inline Step hang_up() { return {Step::close, {}}; }
inline Step pause_ms(int ms) { return {Step::pause, {}, ms}; }
inline Step accept_again() { return {Step::accept, {}}; }
// Reads whatever comes until the line is quiet for ms.
inline Step swallow(int ms) { return {Step::swallow, {}, ms}; }

// Listens on a free port of 127.0.0.1 and plays its script on the first
// connection (and on later ones after accept_again).  Every wait is
// bounded, so a client that sends too little never hangs the test.
class FakeServer {
  public:
    explicit FakeServer(std::vector<Step> script) : script_(std::move(script)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 8);
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { play(); });
    }
    ~FakeServer() {
        stop();
        ::close(listener_);
    }
    int port() const { return port_; }
    // Waits for the script to end; what went differently, or "".
    std::string finish() {
        stop();
        return problems_;
    }

  private:
    void stop() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
        if (conn_ >= 0) ::close(conn_);
        conn_ = -1;
    }
    bool wait(int fd, int ms) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, ms) > 0;
    }
    void take_connection() {
        if (conn_ >= 0) ::close(conn_);
        conn_ = -1;
        if (wait(listener_, 5000)) conn_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn_ < 0) problems_ += "no connection; ";
    }
    void play() {
        take_connection();
        for (const Step& s : script_) {
            if (s.kind == Step::accept) {
                take_connection();
                continue;
            }
            if (conn_ < 0) return;
            switch (s.kind) {
            case Step::expect: {
                std::string got;
                while (got.size() < s.bytes.size() && wait(conn_, 3000)) {
                    char b[4096];
                    const size_t want = std::min(sizeof b, s.bytes.size() - got.size());
                    const ssize_t n = ::recv(conn_, b, want, 0);
                    if (n <= 0) break;
                    got.append(b, size_t(n));
                }
                if (got != s.bytes) {
                    problems_ += "expected [" + printable(s.bytes) + "] got [" + printable(got) + "]; ";
                    return;
                }
                break;
            }
            case Step::send:
                if (::send(conn_, s.bytes.data(), s.bytes.size(), MSG_NOSIGNAL) != ssize_t(s.bytes.size()))
                    problems_ += "send failed; ";
                break;
            case Step::close:
                ::close(conn_);
                conn_ = -1;
                break;
            case Step::pause: std::this_thread::sleep_for(std::chrono::milliseconds(s.ms)); break;
            case Step::swallow: {
                char b[4096];
                while (wait(conn_, s.ms) && ::recv(conn_, b, sizeof b, 0) > 0) {}
                break;
            }
            case Step::accept: break;
            }
        }
        // Holds the line until the test is done with it.
        if (conn_ >= 0) {
            char b[256];
            for (int slices = 0; !stopping_ && slices < 500; ++slices)
                if (wait(conn_, 10) && ::recv(conn_, b, sizeof b, 0) <= 0) break;
        }
    }
    static std::string printable(const std::string& bytes) {
        std::string out;
        for (unsigned char c : bytes) {
            if (c >= 32 && c < 127) {
                out += char(c);
            } else {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                out += hex;
            }
        }
        return out;
    }

    std::vector<Step> script_;
    int listener_ = -1;
    int conn_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::string problems_;
    std::atomic<bool> stopping_{false};
};

// Copies of texts on a page of their own that seal() makes read-only, as a
// caller's string literals are: an entry that writes into a text it was
// given to read faults at once.  The copies are handed out as changeable
// pointers so that they fit any prototype.
class ReadOnlyTexts {
  public:
    ReadOnlyTexts() : size_(size_t(::sysconf(_SC_PAGESIZE))) {
        void* page = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = page == MAP_FAILED ? nullptr : static_cast<char*>(page);
    }
    ~ReadOnlyTexts() {
        if (base_) ::munmap(base_, size_);
    }
    ReadOnlyTexts(const ReadOnlyTexts&) = delete;
    ReadOnlyTexts& operator=(const ReadOnlyTexts&) = delete;

    template <class Unit>
    Unit* add(const Unit* text) {
        size_t n = 0;
        while (text[n]) ++n;
        used_ = (used_ + alignof(Unit) - 1) / alignof(Unit) * alignof(Unit);
        if (!base_ || sealed_ || used_ + (n + 1) * sizeof(Unit) > size_) {
            ADD_FAILURE() << "no room for a read-only text";
            return nullptr;
        }
        Unit* at = reinterpret_cast<Unit*>(base_ + used_);
        std::memcpy(at, text, (n + 1) * sizeof(Unit));
        used_ += (n + 1) * sizeof(Unit);
        return at;
    }
    void seal() {
        sealed_ = true;
        EXPECT_EQ(::mprotect(base_, size_, PROT_READ), 0);
    }

  private:
    size_t size_;
    char* base_ = nullptr;
    size_t used_ = 0;
    bool sealed_ = false;
};

// A port of 127.0.0.1 where nothing listens.
inline int closed_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// The login's challenge is taken from this clock: 1000.
inline std::time_t fixed_clock() { return std::time_t(16384) * 100000 + 1000; }
constexpr uint32_t kChallenge = 1000;
inline uint32_t login_response(uint32_t challenge) { return (challenge * 31547u + 17203u) % 58481u; }

inline std::string login_request(const std::string& user = "", const std::string& password = "",
                                 const std::string& uci = "", const std::string& group = "",
                                 int partition = 0) {
    return fields({"L", "10", std::to_string(partition), "API4.4.0", "ZVK-TCP", "127.0.0.1", user, password,
                   uci, group, "0", std::to_string(kChallenge)});
}

inline std::string login_reply(const std::string& version = "4.4.1", int redirect = 0) {
    return fields(
        {"V", "5", std::to_string(login_response(kChallenge)), "0", "", version, std::to_string(redirect)});
}

// The login exchange as the first steps of a script.
inline std::vector<Step> logged_in(std::vector<Step> rest, const std::string& version = "4.4.1") {
    std::vector<Step> script{expect(login_request()), send(login_reply(version))};
    script.insert(script.end(), rest.begin(), rest.end());
    return script;
}

struct ClientApiTest : ::testing::Test {
    void SetUp() override {
        m::client_api::reset_for_testing();
        m::client_api::set_clock_for_testing(fixed_clock);
    }
    void TearDown() override {
        m::client_api::reset_for_testing();
        m::client_api::set_clock_for_testing(nullptr);
        m::client_api::set_resolver_for_testing(nullptr);
    }
    // Logs in to the server; a short receive time-out keeps failing
    // tests quick.
    int32_t connect(FakeServer& server, int32_t timeout = 2) {
        const int32_t c = ZVK_LOGIN("127.0.0.1", server.port(), nullptr, nullptr, nullptr, 0, 0);
        EXPECT_GT(c, 0);
        EXPECT_LT(c, 10000);
        if (c > 0 && c < 10000) ZVK_TIMEOUT(c, timeout);
        return c;
    }
};

}  // namespace client_test
