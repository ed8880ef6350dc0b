// The connection layer: the process and connection tables, socket input
// and output bounded by time-outs, initialisation, run-down, options, the
// version, the receive time-out, login, logout and keep-alive.
//
// Connections are named by handles 1 to 1024 from the connection table,
// never by socket descriptors: a descriptor may be 10000 or more, which
// callers would take for an error number.
#include "client/api/connection.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "client/api/decorated.h"
#include "client/api/errors.h"
#include "client/api/include/zvkapi.h"
#include "client/api/wire.h"

namespace m::client_api {
namespace {

constexpr int kSlots = 1024;
constexpr int32_t kDefaultTimeout = 30;
constexpr char kVersion[16] = "4.4.0 Beta-C";

// One slot per process that initialised the library.  The option word's
// bit of value 2 limits a connect to one attempt.
struct ProcessSlot {
    int32_t key = 0;
    int32_t count = 0;
    int32_t options = 0;
};

// What one read of the socket may take in; a reply of this size or less
// comes in with a single read.
constexpr size_t kReceiveBuffer = 16384;

// A connection's socket and its receive buffer: bytes start to end of
// in_buffer have come and were not yet taken.
//
// Whether the socket may hold bytes that belong to no reply the next
// request will read is kept here, so that a request made on a connection
// in step goes straight to its send:
// - reply_owed: a request was sent and its frame has not read its reply
//   to the end (finish clears it);
// - out_of_step: bytes of an earlier reply may still be on their way, of
//   no known length (a reply left unread, a malformed reply, a failed
//   read or send): the next request drains what has come;
// - late: replies whose requests gave up at a time-out before a byte of
//   them came, oldest first.  The server answers every request in turn,
//   so they come before the reply of any later request, and the next
//   request passes over each whole by its framing before it reads its own;
// - form and taken: how the reply being read is framed, and how many of
//   its bytes were taken (0: a time-out left it whole, to come late).
struct ConnectionSlot {
    int fd = -1;
    int32_t timeout = 0;
    bool run_count_next = false;
    bool reply_owed = false;
    bool out_of_step = false;
    ReplyForm form = ReplyForm::fields;
    uint64_t taken = 0;
    std::vector<ReplyForm> late;
    std::unique_ptr<char[]> in_buffer;
    size_t start = 0;
    size_t end = 0;
};

enum class LibraryState { never_started, started, run_down };

struct Library {
    LibraryState state = LibraryState::never_started;
    ProcessSlot processes[kSlots];
    ProcessSlot spare_process;
    ConnectionSlot connections[kSlots];
    bool compressed_runs = false;
    clock_fn clock = nullptr;
    resolver_fn resolver = nullptr;
    int connect_attempts = 0;
};

Library& lib() {
    static Library library;
    return library;
}

ProcessSlot& process_slot() {
    Library& l = lib();
    const int32_t key = int32_t(::getpid());
    for (ProcessSlot& p : l.processes)
        if (p.key == key) return p;
    return l.spare_process;
}

ConnectionSlot* slot_of(int32_t connection) {
    if (connection < 1 || connection > kSlots) return nullptr;
    ConnectionSlot& s = lib().connections[connection - 1];
    return s.fd >= 0 ? &s : nullptr;
}

int32_t map_socket_error(int error) {
    switch (error) {
    case EMFILE:
    case ENFILE:
    case ENOBUFS: return ZVK_E_NO_SOCKETS;
    case ENETDOWN: return ZVK_E_NETWORK_DOWN;
    default: return ZVK_E_PEER;
    }
}

using steady = std::chrono::steady_clock;

// Waits until fd is ready for events or the deadline passes: 1 ready,
// 0 time-out, -1 error (errno set).
int wait_ready(int fd, short events, steady::time_point deadline) {
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady::now()).count();
        if (left < 0) left = 0;
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, int(left > 1000000 ? 1000000 : left));
        if (n > 0) return 1;
        if (n == 0) {
            if (steady::now() >= deadline) return 0;
            continue;
        }
        if (errno != EINTR) return -1;
    }
}

steady::time_point deadline_after(int32_t seconds) { return steady::now() + std::chrono::seconds(seconds); }

void close_slot(ConnectionSlot& s) {
    if (s.fd >= 0) {
        ::shutdown(s.fd, SHUT_WR);
        ::close(s.fd);
    }
    s = ConnectionSlot{};
}

// Bounds every blocking read and send of the socket by the time-out, so
// that a read waits for the reply within the one call to the system.  A
// time-out of 0 waits not at all: those calls do not block (nonblocking).
void apply_timeout(const ConnectionSlot& s) {
    timeval limit{};
    limit.tv_sec = s.timeout;
    ::setsockopt(s.fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(s.fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// The flag that keeps a call on the socket from waiting when the time-out
// is 0 (a socket time-out of 0 would wait for ever).
int nonblocking(const ConnectionSlot& s) { return s.timeout == 0 ? MSG_DONTWAIT : 0; }

int32_t register_socket(int fd) {
    Library& l = lib();
    for (int i = 0; i < kSlots; ++i) {
        if (l.connections[i].fd < 0) {
            ConnectionSlot& s = l.connections[i];
            s = ConnectionSlot{};
            s.fd = fd;
            s.timeout = kDefaultTimeout;
            s.in_buffer = std::make_unique<char[]>(kReceiveBuffer);
            // Connected: from now on the socket blocks, bounded by the time-out.
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            apply_timeout(s);
            return i + 1;
        }
    }
    return 0;
}

// A connection that lost its place among the replies (a reply cut short by
// a time-out, or a late reply that cannot be framed) can never be read in
// step again: it is ended, and every later request on it fails as one on
// a connection the server closed.
void lose_place(ConnectionSlot& s) {
    ::shutdown(s.fd, SHUT_RDWR);
    s.late.clear();
    s.reply_owed = false;
    s.out_of_step = false;
}

// What a failed read or send leaves: a framed reply of which nothing came
// joins the late replies; a framed reply begun, or a block transfer's
// reply behind late ones, is lost with the connection's place; anything
// else (the server closed, a socket error, a send cut short, a block
// transfer's reply alone) leaves the connection to be drained as before.
int32_t note_failure(ConnectionSlot& s, int32_t rc, bool reading) {
    if (reading && rc == ZVK_E_TIMEOUT && s.reply_owed) {
        const bool framed = s.form != ReplyForm::unframed;
        if (framed && s.taken == 0)
            s.late.push_back(s.form);
        else if (framed || !s.late.empty())
            lose_place(s);
        else
            s.out_of_step = true;
    } else {
        s.out_of_step = true;
    }
    s.reply_owed = false;
    return rc;
}

int32_t start_library() {
    Library& l = lib();
    if (l.state == LibraryState::never_started) {
        for (ProcessSlot& p : l.processes) p = ProcessSlot{};
        for (ConnectionSlot& c : l.connections) c = ConnectionSlot{};
    }
    l.state = LibraryState::started;
    const int32_t key = int32_t(::getpid());
    for (ProcessSlot& p : l.processes) {
        if (p.key == key) {
            ++p.count;
            return 0;
        }
    }
    for (ProcessSlot& p : l.processes) {
        if (p.key == 0) {
            p = ProcessSlot{key, 1, 1};
            return 0;
        }
    }
    return 0;
}

// Resolves the server text: a dotted address of four decimal pieces of 0
// to 255, else a host name.  False when the name does not resolve.
bool resolve(const char* server, in_addr* address) {
    std::string text(server, ::strnlen(server, 1023));
    int dots = 0;
    bool dotted = true;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '.') continue;
        if (i < text.size()) ++dots;
        const std::string piece = text.substr(start, i - start);
        if (piece.empty() || piece.size() > 3 || piece.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(piece) > 255)
            dotted = false;
        start = i + 1;
    }
    if (dotted && dots == 3) return ::inet_pton(AF_INET, text.c_str(), address) == 1;
    if (lib().resolver) {
        uint32_t found = 0;
        if (!lib().resolver(text, &found)) return false;
        address->s_addr = found;
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(text.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    *address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return true;
}

// Opens a socket and connects it (three attempts unless the option bit
// says one), each bounded by the default time-out.  The connected socket,
// or -1 with the error number in *error.
int open_and_connect(in_addr address, int32_t port, int32_t* error) {
    const int attempts = (process_slot().options & 2) ? 1 : 3;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr = address;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            *error = map_socket_error(errno);
            return -1;
        }
        ++lib().connect_attempts;
        int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
        if (rc != 0 && errno == EINPROGRESS) {
            if (wait_ready(fd, POLLOUT, deadline_after(kDefaultTimeout)) == 1) {
                int so_error = 0;
                socklen_t len = sizeof so_error;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &len);
                rc = so_error == 0 ? 0 : -1;
            }
        }
        if (rc == 0) return fd;
        ::close(fd);
    }
    *error = ZVK_E_CONNECT;
    return -1;
}

// Takes a handle for a connected socket; 10005 when the table is full.
int32_t adopt(int fd, int32_t* connection) {
    const int32_t handle = register_socket(fd);
    if (handle == 0) {
        ::close(fd);
        return ZVK_E_NO_SOCKETS;
    }
    *connection = handle;
    return 0;
}

uint16_t login_challenge() {
    Library& l = lib();
    for (;;) {
        const std::time_t now = l.clock ? l.clock() : std::time(nullptr);
        const auto challenge = uint16_t(uint64_t(now) % 16384);
        if (challenge >= 10) return challenge;
        std::this_thread::sleep_for(std::chrono::milliseconds(l.clock ? 1 : 100));
    }
}

std::string text_or_empty(const char* text) { return text ? std::string(text) : std::string(); }

}  // namespace

std::string upper_case_copy(const char* text) {
    std::string copy = text_or_empty(text);
    for (char& c : copy)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return copy;
}

int32_t library_ready() { return lib().state == LibraryState::started ? 0 : ZVK_E_NOT_INITIALIZED; }

int32_t check_connection(int32_t connection) {
    if (int32_t rc = library_ready()) return rc;
    return slot_of(connection) ? 0 : ZVK_E_NO_CONNECTION;
}

int32_t send_all(int32_t connection, const char* bytes, size_t length) {
    if (int32_t rc = check_connection(connection)) return rc;
    ConnectionSlot& s = *slot_of(connection);
    s.reply_owed = true;
    while (length > 0) {
        const ssize_t n = ::send(s.fd, bytes, length, MSG_NOSIGNAL | nonblocking(s));
        if (n > 0) {
            bytes += n;
            length -= size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // No room within the time-out (the socket's send time-out ran out).
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return note_failure(s, ZVK_E_TIMEOUT, false);
        return note_failure(s, map_socket_error(errno), false);
    }
    return 0;
}

int32_t send_all(int32_t connection, const std::string& bytes) {
    return send_all(connection, bytes.data(), bytes.size());
}

// One read into `into`: what has come, waiting at most the time-out for
// the first byte.  The wait is the read's own (the socket's receive
// time-out), so a reply on its way costs one call to the system; a signal
// that cuts it short leaves the rest of the time-out to a poll.
int32_t read_within_timeout(ConnectionSlot& s, char* into, size_t capacity, size_t* got) {
    int flags = nonblocking(s);
    bool polled = false;
    const steady::time_point deadline = deadline_after(s.timeout);
    for (;;) {
        const ssize_t n = ::recv(s.fd, into, capacity, flags);
        if (n > 0) {
            *got = size_t(n);
            return 0;
        }
        if (n == 0) return ZVK_E_PEER;
        if (errno == EINTR || (polled && (errno == EAGAIN || errno == EWOULDBLOCK))) {
            polled = true;
            flags = MSG_DONTWAIT;
            const int ready = wait_ready(s.fd, POLLIN, deadline);
            if (ready == 0) return ZVK_E_TIMEOUT;
            if (ready < 0) return map_socket_error(errno);
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) return ZVK_E_TIMEOUT;
        return map_socket_error(errno);
    }
}

int32_t receive_some(int32_t connection, char* buffer, size_t capacity, size_t* got) {
    *got = 0;
    if (int32_t rc = check_connection(connection)) return rc;
    ConnectionSlot& s = *slot_of(connection);
    if (s.start == s.end) {
        // A read as large as the buffer goes straight to the caller.
        const bool direct = capacity >= kReceiveBuffer;
        size_t n = 0;
        if (int32_t rc = read_within_timeout(s, direct ? buffer : s.in_buffer.get(),
                                             direct ? capacity : kReceiveBuffer, &n))
            return note_failure(s, rc, true);
        if (direct) {
            s.taken += n;
            *got = n;
            return 0;
        }
        s.start = 0;
        s.end = n;
    }
    const size_t n = capacity < s.end - s.start ? capacity : s.end - s.start;
    std::memcpy(buffer, s.in_buffer.get() + s.start, n);
    s.start += n;
    s.taken += n;
    *got = n;
    return 0;
}

int32_t receive_exact(int32_t connection, char* buffer, size_t length) {
    while (length > 0) {
        size_t got = 0;
        if (int32_t rc = receive_some(connection, buffer, length, &got)) return rc;
        buffer += got;
        length -= got;
    }
    return 0;
}

int32_t skip_exact(int32_t connection, uint64_t count) {
    char scrap[kReceiveBuffer];
    while (count > 0) {
        size_t got = 0;
        const size_t want = count < sizeof scrap ? size_t(count) : sizeof scrap;
        if (int32_t rc = receive_some(connection, scrap, want, &got)) return rc;
        count -= got;
    }
    return 0;
}

void drop_buffered(int32_t connection) {
    ConnectionSlot* s = slot_of(connection);
    if (!s) return;
    s->run_count_next = false;
    s->start = s->end = 0;
}

void drain(int32_t connection) {
    ConnectionSlot* s = slot_of(connection);
    if (!s) return;
    drop_buffered(connection);
    // Late replies are passed over by their framing: a drain would take
    // only the part of them that has come.
    if (!s->late.empty()) return;
    // Reads without waiting until nothing is left (or the server closed:
    // the next read reports that).
    for (;;) {
        const ssize_t n = ::recv(s->fd, s->in_buffer.get(), kReceiveBuffer, MSG_DONTWAIT);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        return;
    }
}

void begin_request(int32_t connection, ReplyForm form) {
    ConnectionSlot* s = slot_of(connection);
    if (!s) return;
    // In step (every reply read to its end, nothing read ahead) the socket
    // holds nothing: no call to the system is needed to find that out.
    if (s->reply_owed || s->out_of_step || s->start != s->end) {
        drain(connection);
        if (s->late.empty()) s->reply_owed = s->out_of_step = false;
    }
    s->form = form;
    s->taken = 0;
}

void give_back(int32_t connection, size_t count) {
    ConnectionSlot* s = slot_of(connection);
    if (!s || count == 0) return;
    if (count > s->start) {
        s->out_of_step = true;
        return;
    }
    s->start -= count;
    s->taken -= count;
}

bool next_late_reply(int32_t connection, ReplyForm* form) {
    ConnectionSlot* s = slot_of(connection);
    if (!s || s->late.empty()) return false;
    *form = s->late.front();
    s->taken = 0;
    return true;
}

void late_reply_passed(int32_t connection, int32_t rc) {
    ConnectionSlot* s = slot_of(connection);
    if (!s) return;
    if (rc == 0) {
        s->late.erase(s->late.begin());
        s->taken = 0;
        return;
    }
    // A time-out before a byte of it came leaves it (and the request's own
    // reply, noted by the read) for later; anything else loses the place.
    if (rc == ZVK_E_TIMEOUT && s->taken == 0 && !s->late.empty()) return;
    lose_place(*s);
}

void end_request(int32_t connection, int32_t rc) {
    ConnectionSlot* s = slot_of(connection);
    if (!s) return;
    // The frame read its reply as far as it knows its form: bytes left
    // over, or a reply it could not make sense of, may have more behind
    // them.
    if (s->reply_owed && (rc == ZVK_E_REPLY || s->start != s->end)) s->out_of_step = true;
    s->reply_owed = false;
    drop_buffered(connection);
}

bool server_takes_compressed_runs() { return lib().compressed_runs; }

void mark_server_version(const std::string& version) {
    if (version.compare("4.0.0") > 0) lib().compressed_runs = true;
}

bool& expecting_run_count(int32_t connection) {
    static bool nowhere = false;
    ConnectionSlot* s = slot_of(connection);
    return s ? s->run_count_next : (nowhere = false);
}

void set_clock_for_testing(clock_fn clock) { lib().clock = clock; }

void set_resolver_for_testing(resolver_fn resolver) { lib().resolver = resolver; }

int connect_attempts_for_testing() { return lib().connect_attempts; }

void reset_for_testing() {
    Library& l = lib();
    for (ConnectionSlot& c : l.connections) close_slot(c);
    l.state = LibraryState::never_started;
    l.compressed_runs = false;
    l.connect_attempts = 0;
    for (ProcessSlot& p : l.processes) p = ProcessSlot{};
    l.spare_process = ProcessSlot{};
}

// The whole login: the argument checks, the connection, the "L" request
// and the verification of the 'V' reply.
int32_t login(const char* server, int32_t port, const char* uci, const char* volume_group,
              const char* password, int32_t server_timeout, int32_t partition_size, const char* user,
              char* version, int32_t version_length, const char* client_version) {
    if (!server || !*server) return ZVK_E_CONNECT;
    // UCI and volume group go out in upper case: copies are upper-cased,
    // the caller's texts (often literals in read-only memory) are only read.
    const std::string uci_text = upper_case_copy(uci);
    const size_t uci_length = uci_text.size();
    if (uci_length != 0 && uci_length != 3) return ZVK_E_UCI;
    const std::string group_text = upper_case_copy(volume_group);
    const size_t group_length = group_text.size();
    if (group_length != 0 && group_length != 3) return ZVK_E_VOLUME_GROUP;
    if (partition_size != 0 && partition_size < 20) return ZVK_E_PARTITION;
    if (group_length != 0 && uci_length == 0) return ZVK_E_VOLUME_GROUP;
    if (std::strcmp(server, "local") == 0) return ZVK_E_PEER;
    if (lib().state == LibraryState::never_started)
        if (int32_t rc = ZVK_INITIALIZE()) return rc;
    if (int32_t rc = library_ready()) return rc;

    in_addr address{};
    if (!resolve(server, &address)) return ZVK_E_CONNECT;
    int32_t error = 0;
    const int fd = open_and_connect(address, port, &error);
    if (fd < 0) return error;
    int32_t connection = 0;
    if (int32_t rc = adopt(fd, &connection)) return rc;
    auto fail = [&](int32_t rc) {
        close_slot(*slot_of(connection));
        return rc;
    };

    sockaddr_in local{};
    socklen_t local_length = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_length);
    const auto* quad = reinterpret_cast<const unsigned char*>(&local.sin_addr);
    char client_address[32];
    std::snprintf(client_address, sizeof client_address, "%d.%d.%d.%d", quad[0], quad[1], quad[2], quad[3]);
    const uint16_t challenge = login_challenge();

    std::string request;
    append_text(request, "L");
    append_integer(request, 10);
    append_integer(request, partition_size);
    append_text(request, client_version);
    append_text(request, "ZVK-TCP");
    append_text(request, client_address);
    append_text(request, text_or_empty(user));
    append_text(request, text_or_empty(password));
    append_text(request, uci_text);
    append_text(request, group_text);
    append_integer(request, server_timeout);
    append_integer(request, challenge);
    if (int32_t rc = send_all(connection, request)) return fail(rc);

    ReplyHeader header;
    if (int32_t rc = read_header(connection, &header)) return fail(rc);
    if (header.type != 'V' || header.count != 5) return fail(ZVK_E_REPLY);
    int32_t response = 0, error_flag = 0, redirect_port = 0;
    std::string error_text, server_version;
    if (int32_t rc = read_integer(connection, &response)) return fail(rc);
    if (int32_t rc = read_integer(connection, &error_flag)) return fail(rc);
    if (int32_t rc = read_string(connection, &error_text, 1024)) return fail(rc);
    if (int32_t rc = read_string(connection, &server_version, 1024)) return fail(rc);
    if (int32_t rc = read_integer(connection, &redirect_port)) return fail(rc);
    const uint32_t expected = (uint32_t(challenge) * 31547u + 17203u) % 58481u;
    if ((uint32_t(response) & 0xFFFFu) != expected) return fail(ZVK_E_VERIFICATION);
    if (error_flag != 0) return fail(error_number_of(error_text.c_str()));
    mark_server_version(server_version);
    if (version && version_length >= 0) {
        const size_t n =
            server_version.size() < size_t(version_length) ? server_version.size() : size_t(version_length);
        std::memcpy(version, server_version.data(), n);
        version[n] = 0;
    }
    if (redirect_port == 0) return connection;

    // The server hands the session to another port: the first connection
    // has served its purpose and is closed.
    close_slot(*slot_of(connection));
    const int second = open_and_connect(address, redirect_port, &error);
    if (second < 0) return error;
    int32_t redirected = 0;
    if (int32_t rc = adopt(second, &redirected)) return rc;
    return redirected;
}

}  // namespace m::client_api

using namespace m::client_api;

extern "C" {

int32_t ZVK_INITIALIZE(void) { return start_library(); }

int32_t ZVK_RUNDOWN(void) {
    Library& l = lib();
    if (l.state != LibraryState::started) return 0;
    // The sockets of the process end with the library's run-down.
    for (ConnectionSlot& c : l.connections) close_slot(c);
    l.state = LibraryState::run_down;
    ProcessSlot& p = process_slot();
    if (&p != &l.spare_process) p = ProcessSlot{};
    return 0;
}

int32_t ZVK_VERSION(char* buffer16) {
    if (!buffer16) return ZVK_E_ARGUMENT;
    std::memcpy(buffer16, kVersion, sizeof kVersion);
    return 0;
}

int32_t ZVK_OPTIONS(int32_t set_bits, int32_t clear_bits) {
    ProcessSlot& p = process_slot();
    p.options = (p.options & ~clear_bits) | set_bits;
    return 0;
}

int32_t ZVK_TIMEOUT(int32_t connection, int32_t seconds) {
    if (seconds < 0) return ZVK_E_TIMEOUT;
    ConnectionSlot* s = slot_of(connection);
    if (!s) return ZVK_E_NO_CONNECTION;
    s->timeout = seconds;
    apply_timeout(*s);
    return 0;
}

int32_t ZVK_LOGIN3(const char* server, int32_t port, const char* uci, const char* volume_group,
                   const char* password, int32_t server_timeout, int32_t partition_size, const char* user,
                   char* version, int32_t version_length) {
    return login(server, port, uci, volume_group, password, server_timeout, partition_size, user, version,
                 version_length, kAnsiClientVersion);
}

int32_t ZVK_LOGIN2(const char* server, int32_t port, const char* uci, const char* volume_group,
                   const char* password, int32_t server_timeout, int32_t partition_size, const char* user) {
    char version[33];
    return login(server, port, uci, volume_group, password, server_timeout, partition_size, user, version, 32,
                 kAnsiClientVersion);
}

int32_t ZVK_LOGIN(const char* server, int32_t port, const char* uci, const char* volume_group,
                  const char* password, int32_t server_timeout, int32_t partition_size) {
    return ZVK_LOGIN2(server, port, uci, volume_group, password, server_timeout, partition_size, "");
}

int32_t ZVK_LOGOUT(int32_t connection) {
    if (int32_t rc = check_connection(connection)) return rc;
    drain(connection);
    std::string request;
    append_text(request, "Q");
    append_text(request, "0");
    const int32_t rc = send_all(connection, request);
    close_slot(*slot_of(connection));
    return rc;
}

int32_t ZVK_KEEPALIVE(int32_t connection) {
    if (int32_t rc = check_connection(connection)) return rc;
    drain(connection);
    std::string request;
    append_text(request, "K");
    append_integer(request, 0);
    const int32_t rc = send_all(connection, request);
    drain(connection);
    return rc;
}

}  // extern "C"

ZVK_DECORATED(ZVK_INITIALIZE, _zvk_initialize);
ZVK_DECORATED(ZVK_RUNDOWN, _zvk_rundown);
ZVK_DECORATED(ZVK_VERSION, _zvk_version);
ZVK_DECORATED(ZVK_OPTIONS, _zvk_options);
ZVK_DECORATED(ZVK_TIMEOUT, _zvk_timeout);
ZVK_DECORATED(ZVK_LOGIN, _zvk_login);
ZVK_DECORATED(ZVK_LOGIN2, _zvk_login2);
ZVK_DECORATED(ZVK_LOGIN3, _zvk_login3);
ZVK_DECORATED(ZVK_LOGOUT, _zvk_logout);
ZVK_DECORATED(ZVK_KEEPALIVE, _zvk_keepalive);
