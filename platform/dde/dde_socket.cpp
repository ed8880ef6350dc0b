// The service sockets and their connections.
#include "platform/dde/dde_socket.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/private_dir.h"

namespace zvk::dde {

namespace {

// Maps service names to socket files in one private folder and carries frames over the connections
// made there. A server listens on the file for its name and accepts peers; a client tries the
// exact spelling first, then other spellings found by scanning the folder. Whether a service is
// alive is learned by connecting to its socket, and a refused connection marks a leftover file to
// remove. Connected descriptors are meant to be handed to a Channel, which keeps unsent and
// undecoded bytes in two buffers and closes the descriptor when the peer is gone or the input is
// garbage.
std::string g_dir_override;
constexpr const char* kSuffix = ".dde";

bool fill_addr(const std::string& path, sockaddr_un* a) {
    std::memset(a, 0, sizeof *a);
    a->sun_family = AF_UNIX;
    // The path needs room for its terminating zero, so a path exactly as long as sun_path is
    // refused too. With the 108 bytes Linux has, 107 characters is the longest that fits.
    if (path.size() >= sizeof a->sun_path) return false;
    std::memcpy(a->sun_path, path.c_str(), path.size() + 1);
    return true;
}

void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

int connect_path(const std::string& path) {
    sockaddr_un a;
    if (!fill_addr(path, &a)) return -1;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // The uid check comes before the descriptor is handed out, so no caller exchanges a byte with
    // another user's process.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || !PeerIsUs(fd)) {
        ::close(fd);
        return -1;
    }
    // Set only after connecting: a non-blocking connect would fail with EAGAIN while the
    // listener's backlog is full.
    set_nonblocking(fd);
    return fd;
}

bool service_path(const std::string& service, std::string* path) {
    std::string dir;
    if (service.empty() || !SocketDir(&dir)) return false;
    *path = dir + "/" + ServiceFileName(service);
    return true;
}

// The sockets of the folder whose service names are `service` compared
// without case, as the data exchange compares service names: a client
// asking for "excel" reaches the service registered as "EXCEL".
std::vector<std::string> service_paths_any_case(const std::string& service) {
    std::vector<std::string> out;
    std::string dir;
    if (service.empty() || !SocketDir(&dir)) return out;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return out;
    while (dirent* e = ::readdir(d)) {
        std::string name;
        // Entries such as "." and ".." lack the suffix and drop out here.
        if (ServiceFromFileName(e->d_name, &name) && SameServiceName(name, service))
            out.push_back(dir + "/" + e->d_name);
    }
    ::closedir(d);
    return out;
}

int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // Only upper-case digits count, matching the %02X of ServiceFileName; "%2e" is therefore not a
    // valid escape.
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

void SetSocketDirForTest(const std::string& dir) { g_dir_override = dir; }

bool SocketDir(std::string* dir, std::string* why) {
    std::string path = g_dir_override;
    // Only absolute paths are taken from the environment; a relative one would make the folder
    // depend on each process's working directory, and clients would miss their services.
    if (path.empty()) {
        const char* run = std::getenv("XDG_RUNTIME_DIR");
        if (run != nullptr && *run == '/') {
            path = std::string(run) + "/zvk-dde";
        } else {
            const char* tmp = std::getenv("TMPDIR");
            path = std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/zvk-dde-" +
                   std::to_string(::geteuid());
        }
    }
    // The folder is checked on each call, and *dir is left untouched when the check fails.
    if (host_private_dir(path, why) != 0) return false;
    *dir = path;
    return true;
}

bool SameServiceName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        // Folds by hand so that the locale has no say: 'e' (101) becomes 'E' (69), and bytes above
        // 127 must match exactly.
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// Bytes outside letters, digits, '_' and '-' become %XX, so "My App" gives "My%20App.dde". Since
// '/' and '.' are escaped as well, a service name cannot lead out of the folder.
std::string ServiceFileName(const std::string& service) {
    std::string out;
    // Unsigned, so that a byte such as 0xE9 prints as "%E9" and is not sign-extended into more
    // digits than b holds.
    for (unsigned char c : service) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
            out.push_back(static_cast<char>(c));
        } else {
            char b[4];
            std::snprintf(b, sizeof b, "%%%02X", c);
            out += b;
        }
    }
    out += kSuffix;
    return out;
}

bool ServiceFromFileName(const std::string& file, std::string* service) {
    const std::size_t n = std::strlen(kSuffix);
    // A file named just ".dde" is refused, as it would stand for an empty service name.
    if (file.size() <= n || file.compare(file.size() - n, n, kSuffix) != 0) return false;
    std::string out;
    for (std::size_t i = 0; i + n < file.size(); ++i) {
        if (file[i] != '%') {
            out.push_back(file[i]);
            continue;
        }
        // Both digits must lie before the suffix: in "a%2.dde" the escape at 1 would need index 3,
        // where the suffix begins, so the name is refused.
        if (i + 2 >= file.size() - n) return false;
        const int hi = hex(file[i + 1]), lo = hex(file[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    *service = out;
    return true;
}

std::vector<std::string> ListServices() {
    std::vector<std::string> out;
    std::string dir;
    if (!SocketDir(&dir)) return out;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return out;
    while (dirent* e = ::readdir(d)) {
        std::string service;
        if (!ServiceFromFileName(e->d_name, &service)) continue;
        const std::string path = dir + "/" + e->d_name;
        // The probe is a real connection, closed at once; the server sees it as a client that
        // leaves without sending a frame.
        const int fd = connect_path(path);
        if (fd < 0) {
            // Its process has gone.
            if (errno == ECONNREFUSED) ::unlink(path.c_str());
            continue;
        }
        ::close(fd);
        out.push_back(service);
    }
    ::closedir(d);
    return out;
}

int ListenService(const std::string& service) {
    std::string path;
    if (!service_path(service, &path)) return -1;
    // The name is held when a live process serves it in any case; the
    // sockets of processes that are gone are removed.
    for (const std::string& other : service_paths_any_case(service)) {
        // Each spelling is probed, so "Excel" cannot be registered while a live process serves
        // "EXCEL".
        const int probe = connect_path(other);
        if (probe >= 0) {
            ::close(probe);
            return -1;
        }
        if (errno == ECONNREFUSED || errno == ENOENT) ::unlink(other.c_str());
    }
    ::unlink(path.c_str());
    // The file must be gone by now, since binding a Unix socket to an existing path fails.
    return host_listen_socket(path);
}

void CloseService(int fd, const std::string& service) {
    // Returning before the unlink matters: after a failed ListenService the file may belong to the
    // process that holds the name.
    if (fd < 0) return;
    ::close(fd);
    std::string path;
    if (service_path(service, &path)) ::unlink(path.c_str());
}

int AcceptPeer(int listen_fd) {
    for (;;) {
        // The flags are given again because on Linux an accepted socket does not inherit
        // O_NONBLOCK from the listening one.
        const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR) continue;
            // Covers an empty queue (EAGAIN) as well as real failures; errno tells them apart.
            return -1;
        }
        if (PeerIsUs(fd)) return fd;
        ::close(fd);
    }
}

int ConnectService(const std::string& service) {
    std::string path;
    if (!service_path(service, &path)) return -1;
    const int fd = connect_path(path);
    if (fd >= 0) return fd;
    for (const std::string& other : service_paths_any_case(service)) {
        // The exact spelling has just been tried and failed.
        if (other == path) continue;
        const int any = connect_path(other);
        if (any >= 0) return any;
    }
    return -1;
}

bool PeerIsUs(int fd) {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    // The kernel supplies these credentials, so the peer cannot choose them. If they cannot be
    // read, the peer counts as a stranger.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == ::geteuid();
}

Channel::~Channel() { Close(); }

void Channel::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // Both buffers belong to the old connection; unsent frames are dropped, not delivered.
    in_.clear();
    out_.clear();
}

bool Channel::Send(const Frame& f) {
    if (fd_ < 0) return false;
    if (!EncodeFrame(f, out_)) return false;
    // True may still leave part of the frame in out_. HasOutput tells, and a later Flush, Next or
    // WaitNext sends the rest.
    return Flush();
}

bool Channel::Flush() {
    while (fd_ >= 0 && !out_.empty()) {
        // MSG_NOSIGNAL turns a vanished peer into an EPIPE error instead of a SIGPIPE that would
        // end the process.
        const ssize_t n = ::send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            // The socket may take only a part: of 10000 queued bytes, 4096 sent leave 5904 at the
            // front for the next round.
            out_.erase(0, std::size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        Close();
        return false;
    }
    return fd_ >= 0;
}

Channel::Read Channel::Next(Frame* f) {
    if (fd_ < 0) return Read::kClosed;
    // Queued output moves along here too, so a caller that only reads still gets its requests
    // sent.
    Flush();
    for (;;) {
        // Decoding comes before reading, because one recv may have brought several frames and the
        // later ones wait in in_.
        switch (DecodeFrame(in_, f)) {
        case Decode::kFrame: return Read::kFrame;
        case Decode::kGarbage: Close(); return Read::kGarbage;
        case Decode::kNeedMore: break;
        }
        // Flush may have closed the channel above. At end of input an incomplete frame can never
        // be finished, so it is dropped with the connection.
        if (eof_ || fd_ < 0) {
            Close();
            return Read::kClosed;
        }
        char buf[4096];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            in_.append(buf, std::size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Read::kNone;
        // End of stream and hard errors are treated alike: one more decode, then close.
        eof_ = true;
    }
}

Channel::Read Channel::WaitNext(Frame* f, int timeout_ms) {
    using clock = std::chrono::steady_clock;
    const auto end = clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Next runs before the clock is looked at, so a timeout of 0 still fetches a frame that is
        // ready.
        const Read r = Next(f);
        if (r != Read::kNone) return r;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock::now()).count();
        if (left <= 0) return Read::kNone;
        // POLLOUT is asked for only while output waits; an idle socket is nearly always writable
        // and would turn the wait into a busy loop. The result of poll is not needed, as Next
        // finds out what happened.
        pollfd p{fd_, short(POLLIN | (HasOutput() ? POLLOUT : 0)), 0};
        ::poll(&p, 1, int(left));
    }
}

}  // namespace zvk::dde
