// Serial lines on the host's terminal devices.  The settings use the
// second form of the terminal attributes, which carries the rate as a
// number, so that rates without a symbolic constant (14400, 28800, 56000,
// 128000, 256000) can be asked for.
#include "platform/serial.h"

#include <asm/termbits.h>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/host.h"

namespace zvk {

namespace {

// The simulated modem lines of the stand-in, by path.
struct standin {
    bool carrier = true;
    bool status_fails = false;
    bool dtr = false;
    // Counts changes from down to up, not calls: up, up, down, up makes 2.
    int raises = 0;
};
// Guards the map and the entries in it; hold it for as long as an iterator or reference from
// standins() is in use.
std::mutex standin_mu;
std::map<std::string, standin>& standins() {
    static std::map<std::string, standin> m;
    return m;
}

}  // namespace

struct serial_line {
    int fd = -1;
    int cancel[2] = {-1, -1};  // a pipe: readable once cancelled
    std::atomic<bool> cancelled{false};
    std::string path;
    bool simulated = false;  // modem lines from the stand-in
};

serial_line* serial_open(const char* path, uint32_t* host_error) {
    *host_error = 0;
    // O_NONBLOCK also keeps the open itself from waiting for a carrier, which it could do while
    // CLOCAL is not yet set.
    int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        int e = errno;
        *host_error = (e == EBUSY || e == EACCES || e == EPERM) ? HERR_ACCESS_DENIED
                                                                 : host_error_for_path(e, path);
        return nullptr;
    }
    // Another holder (in this process or another) has the line: busy.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int e = errno;
        ::close(fd);
        *host_error = e == EWOULDBLOCK ? HERR_ACCESS_DENIED : host_error_from_errno(e);
        return nullptr;
    }
    struct termios2 t {};
    if (::ioctl(fd, TCGETS2, &t) != 0) {
        int e = errno;
        ::close(fd);
        // Not a terminal device: no line settings can apply.
        *host_error = e == ENOTTY ? HERR_INVALID_PARAMETER : host_error_from_errno(e);
        return nullptr;
    }
    // Raw: bytes pass unchanged both ways; the carrier is ignored until a
    // setup asks to watch it.
    t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXANY);
    t.c_oflag &= ~tcflag_t(OPOST);
    t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // CREAD enables the receiver. Rate, character size, parity and flow control stay as the device
    // had them until serial_configure changes them.
    t.c_cflag |= CREAD | CLOCAL;
    // With both at 0, a read takes what has arrived and waits for neither a byte count nor a
    // timer.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    ::ioctl(fd, TCSETS2, &t);
    auto* line = new serial_line;
    line->fd = fd;
    line->path = path;
    if (::pipe2(line->cancel, O_NONBLOCK | O_CLOEXEC) != 0) {
        int e = errno;
        ::close(fd);
        delete line;
        *host_error = host_error_from_errno(e);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(standin_mu);
    line->simulated = standins().count(line->path) != 0;
    return line;
}

void serial_close(serial_line* line) {
    if (!line) return;
    ::close(line->fd);  // also drops the lock
    ::close(line->cancel[0]);
    ::close(line->cancel[1]);
    delete line;
}

namespace {

uint32_t rate_of(const termios2& t) { return t.c_ospeed; }

}  // namespace

// Reads the attributes, changes the requested fields and writes everything back in one request, so
// kept fields survive. Two calls must not overlap on a line, or the later write would undo the
// other's changes.
bool serial_configure(serial_line* line, const serial_setup& s, uint32_t* host_error) {
    *host_error = 0;
    struct termios2 t {};
    if (::ioctl(line->fd, TCGETS2, &t) != 0) {
        *host_error = host_error_from_errno(errno);
        return false;
    }
    if (s.baud) {
        // The output rate code sits in CBAUD and the input code in the same bits shifted by
        // IBSHIFT. BOTHER in both places makes the host take the numbers in c_ospeed and c_ispeed,
        // as 14400 needs.
        t.c_cflag &= ~tcflag_t(CBAUD | (CBAUD << IBSHIFT));
        t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
        t.c_ispeed = t.c_ospeed = s.baud;
    }
    if (s.stop_bits == 1) t.c_cflag &= ~tcflag_t(CSTOPB);
    if (s.stop_bits == 2) t.c_cflag |= CSTOPB;
    // CSIZE is a field of several bits and must be cleared first: CS7 ORed onto CS8 would still
    // read as CS8.
    if (s.data_bits == 7 || s.data_bits == 8) {
        t.c_cflag &= ~tcflag_t(CSIZE);
        t.c_cflag |= s.data_bits == 7 ? CS7 : CS8;
    }
    switch (s.parity) {
    case kParityNone: t.c_cflag &= ~tcflag_t(PARENB | PARODD); break;
    case kParityOdd: t.c_cflag |= PARENB | PARODD; break;
    case kParityEven:
        t.c_cflag |= PARENB;
        // PARODD may remain from an earlier odd setting and would keep the parity odd.
        t.c_cflag &= ~tcflag_t(PARODD);
        break;
    default: break;
    }
    switch (s.flow) {
    case kFlowXonXoff:
        t.c_cflag &= ~tcflag_t(CRTSCTS);
        // With xon_off false the line ends up with no flow control at all, since CRTSCTS was
        // cleared just above.
        if (s.xon_off)
            t.c_iflag |= IXON | IXOFF;
        else
            t.c_iflag &= ~tcflag_t(IXON | IXOFF);
        break;
    case kFlowRtsCts:
        t.c_cflag |= CRTSCTS;
        t.c_iflag &= ~tcflag_t(IXON | IXOFF);
        break;
    case kFlowDsrDtr:
        // The host has no DSR/DTR handshake: the line runs without flow
        // control and DTR stays as set.
        t.c_cflag &= ~tcflag_t(CRTSCTS);
        t.c_iflag &= ~tcflag_t(IXON | IXOFF);
        break;
    default: break;
    }
    // Unlike the other settings, modem has no value for keep: a setup that leaves it false makes
    // the line ignore the carrier again.
    if (s.modem)
        t.c_cflag &= ~tcflag_t(CLOCAL);
    else
        t.c_cflag |= CLOCAL;
    // TCSETS2 acts at once without draining output, so bytes still queued may go out under the new
    // settings.
    if (::ioctl(line->fd, TCSETS2, &t) != 0) {
        *host_error = host_error_from_errno(errno);
        return false;
    }
    return true;
}

bool serial_current(serial_line* line, serial_setup* out) {
    struct termios2 t {};
    if (::ioctl(line->fd, TCGETS2, &t) != 0) return false;
    out->baud = rate_of(t);
    out->stop_bits = (t.c_cflag & CSTOPB) ? 2 : 1;
    // Sizes other than 7 and 8 give 0, which serial_configure would take as keep.
    out->data_bits = (t.c_cflag & CSIZE) == CS7 ? 7 : ((t.c_cflag & CSIZE) == CS8 ? 8 : 0);
    out->parity = !(t.c_cflag & PARENB) ? kParityNone : ((t.c_cflag & PARODD) ? kParityOdd : kParityEven);
    // RTS/CTS wins when both kinds are on. A line with neither gives 0, so passing this result
    // back to serial_configure keeps the flow control it finds rather than turning it off.
    out->flow = (t.c_cflag & CRTSCTS) ? kFlowRtsCts : ((t.c_iflag & IXON) ? kFlowXonXoff : 0);
    out->xon_off = (t.c_iflag & IXON) != 0;
    out->modem = !(t.c_cflag & CLOCAL);
    return true;
}

int serial_wait(serial_line* line, int want, int timeout_ms) {
    if (line->cancelled.load(std::memory_order_acquire)) return 0;
    struct pollfd p[2] = {
        {line->fd, short(((want & 1) ? POLLIN : 0) | ((want & 2) ? POLLOUT : 0)), 0},
        {line->cancel[0], POLLIN, 0},
    };
    int r = ::poll(p, 2, timeout_ms);
    // Cancel wins over a ready line. A poll interrupted by a signal also ends here, so 0 does not
    // prove that the whole time-out passed.
    if (r <= 0 || (p[1].revents & POLLIN)) return 0;
    int ready = 0;
    if (p[0].revents & POLLIN) ready |= 1;
    if (p[0].revents & POLLOUT) ready |= 2;
    // A hang-up is reported just when no requested bit is ready, so a reader that asks for input
    // gets 1 while received bytes remain and 4 afterwards.
    if (!ready && (p[0].revents & (POLLHUP | POLLERR | POLLNVAL))) ready = 4;
    return ready;
}

void serial_cancel(serial_line* line) {
    // The flag is set before the byte is written: a later wait sees the flag, and one already in
    // poll is woken by the pipe. The byte is never read, so the pipe stays readable, and repeated
    // calls write nothing more.
    if (line->cancelled.exchange(true, std::memory_order_acq_rel)) return;
    char c = 1;
    ssize_t r = ::write(line->cancel[1], &c, 1);
    (void)r;
}

long serial_read(serial_line* line, void* buffer, size_t n, uint32_t* host_error) {
    *host_error = 0;
    ssize_t r = ::read(line->fd, buffer, n);
    if (r >= 0) return long(r);
    // No data and an interrupted call both count as 0 bytes; serial_wait is what tells a hung-up
    // line from an idle one.
    if (errno == EAGAIN || errno == EINTR) return 0;
    *host_error = host_error_from_errno(errno);
    return -1;
}

long serial_write(serial_line* line, const void* p, size_t n, uint32_t* host_error) {
    *host_error = 0;
    ssize_t r = ::write(line->fd, p, n);
    // The host may take fewer than n bytes; the caller has to send the rest from p plus the
    // result.
    if (r >= 0) return long(r);
    if (errno == EAGAIN || errno == EINTR) return 0;
    *host_error = host_error_from_errno(errno);
    return -1;
}

long serial_unsent(serial_line* line) {
    int n = 0;
    if (::ioctl(line->fd, TIOCOUTQ, &n) != 0) return 0;
    return n;
}

bool serial_purge(serial_line* line) {
    // The result reflects the flush alone; restarting the output is attempted either way.
    bool ok = ::ioctl(line->fd, TCFLSH, TCIOFLUSH) == 0;
    ::ioctl(line->fd, TCXONC, TCOON);
    return ok;
}

bool serial_set_dtr(serial_line* line, bool up) {
    if (line->simulated) {
        std::lock_guard<std::mutex> lock(standin_mu);
        auto it = standins().find(line->path);
        if (it != standins().end()) {
            if (up && !it->second.dtr) ++it->second.raises;
            it->second.dtr = up;
        }
        return true;
    }
    int bit = TIOCM_DTR;
    // These requests set or clear just the bits in the mask, so RTS and the other modem lines keep
    // their state.
    if (::ioctl(line->fd, up ? TIOCMBIS : TIOCMBIC, &bit) == 0) return true;
    // No modem lines (a pty): nothing to change.
    if (errno == ENOTTY || errno == EINVAL) return true;
    host_set_last_errno(errno);
    return false;
}

int serial_carrier(serial_line* line) {
    if (line->simulated) {
        std::lock_guard<std::mutex> lock(standin_mu);
        auto it = standins().find(line->path);
        if (it == standins().end()) return kCarrierPresent;
        if (it->second.status_fails) {
            host_set_last_errno(EIO);
            return kCarrierFailed;
        }
        return it->second.carrier ? kCarrierPresent : kCarrierAbsent;
    }
    int bits = 0;
    if (::ioctl(line->fd, TIOCMGET, &bits) != 0) {
        // A pty and other lines without modem lines refuse the request
        // itself; anything else is a failure to read them.
        if (errno == ENOTTY || errno == EINVAL) return kCarrierNoLines;
        host_set_last_errno(errno);
        return kCarrierFailed;
    }
    return (bits & TIOCM_CAR) ? kCarrierPresent : kCarrierAbsent;
}

void serial_standin_add(const char* path, bool carrier) {
    std::lock_guard<std::mutex> lock(standin_mu);
    // Adding a path again replaces its entry, which clears the DTR state, the raise count and any
    // simulated failure. Add it before serial_open, which looks the path up.
    standins()[path] = standin{carrier, false, false, 0};
}

void serial_standin_remove(const char* path) {
    std::lock_guard<std::mutex> lock(standin_mu);
    standins().erase(path);
}

void serial_standin_carrier(const char* path, bool present) {
    std::lock_guard<std::mutex> lock(standin_mu);
    auto it = standins().find(path);
    if (it != standins().end()) it->second.carrier = present;
}

void serial_standin_status_fails(const char* path, bool fails) {
    std::lock_guard<std::mutex> lock(standin_mu);
    auto it = standins().find(path);
    if (it != standins().end()) it->second.status_fails = fails;
}

bool serial_standin_dtr(const char* path, int* raises) {
    std::lock_guard<std::mutex> lock(standin_mu);
    auto it = standins().find(path);
    if (it == standins().end()) {
        if (raises) *raises = 0;
        return false;
    }
    if (raises) *raises = it->second.raises;
    return it->second.dtr;
}

}  // namespace zvk
