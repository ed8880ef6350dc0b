// The process's terminal: raw mode, the signal handlers, unbuffered output
// and polled input.
#include "platform/console.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace zvk {

namespace {
bool is_tty = false;
bool raw_on = false;
bool inited = false;
struct termios saved_tio;
int erase_char = 127;
volatile console_intr_fn intr_fn = nullptr;
volatile console_intr_fn hangup_fn = nullptr;
std::atomic<const console_window*> window{nullptr};
// Set while the window's Ctrl-C runs the interrupt handler: the handler's
// push of the byte 3 tells that the job did not take the interrupt.
bool window_ctrl_c_pending = false;
bool window_ctrl_c_is_key = false;

void on_sigint(int) {
    console_intr_fn fn = intr_fn;
    if (fn) fn();
}

void on_hangup(int sig) {
    console_intr_fn fn = hangup_fn;
    if (fn) {
        fn();
    } else {
        signal(sig, SIG_DFL);
        raise(sig);
    }
}
}  // namespace

void enter_raw_mode();

void console_init() {
    if (inited) return;
    inited = true;
    is_tty = isatty(STDIN_FILENO) != 0;
    if (window.load() == nullptr) enter_raw_mode();
    struct sigaction sa {};
    sa.sa_handler = on_sigint;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a blocked read returns EINTR
    sigaction(SIGINT, &sa, nullptr);
    sa.sa_handler = on_hangup;
    sigaction(SIGHUP, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

void enter_raw_mode() {
    if (raw_on) return;
    if (is_tty && tcgetattr(STDIN_FILENO, &saved_tio) == 0) {
        erase_char = saved_tio.c_cc[VERASE] ? saved_tio.c_cc[VERASE] : 127;
        struct termios t = saved_tio;
        t.c_lflag &= ~(ICANON | ECHO | ECHONL | IEXTEN);
        // Ctrl-C is a signal, but the terminal keeps what was typed: the
        // engine decides whether the key drops the type-ahead.
        t.c_lflag |= ISIG | NOFLSH;
        t.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &t) == 0) {
            raw_on = true;
            static bool registered = false;
            if (!registered) std::atexit(console_restore);
            registered = true;
        }
    }
}

void console_restore() {
    if (raw_on) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_tio);
        raw_on = false;
    }
}

namespace {
struct termios raw_tio;
bool suspended = false;
bool intr_key_signals = true;
}  // namespace

void console_set_intr_key(bool signal) {
    if (!raw_on || suspended || signal == intr_key_signals) return;
    struct termios t;
    if (tcgetattr(STDIN_FILENO, &t) != 0) return;
    if (signal)
        t.c_lflag |= ISIG;
    else
        t.c_lflag &= ~tcflag_t(ISIG);
    if (tcsetattr(STDIN_FILENO, TCSANOW, &t) == 0) intr_key_signals = signal;
}

void console_suspend() {
    if (!raw_on || suspended) return;
    if (tcgetattr(STDIN_FILENO, &raw_tio) == 0 && tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_tio) == 0)
        suspended = true;
}

void console_resume() {
    if (!suspended) return;
    tcsetattr(STDIN_FILENO, TCSADRAIN, &raw_tio);
    suspended = false;
}

bool console_is_tty() { return is_tty; }
int console_erase_char() { return erase_char; }

void console_write(const char* p, size_t n) {
    if (const console_window* w = window.load()) {
        w->write(p, n);
        return;
    }
    while (n > 0) {
        ssize_t w = ::write(STDOUT_FILENO, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return;
        }
        p += w;
        n -= size_t(w);
    }
}

namespace {
// Input is read in blocks; a terminal delivers what was typed, a pipe
// whatever is ready.
unsigned char in_buf[4096];
size_t in_pos = 0, in_end = 0;
// Set from the SIGINT handler: drop what is buffered here; Ctrl-C keys
// that were not taken as interrupts, to be read as the byte 3.
std::atomic<int> drop_requested{0};
std::atomic<int> ctrl_c_keys{0};
}  // namespace

int console_read_byte_counted(int* timeout_ms) {
    const console_window* w = window.load();
    if (w == nullptr || w->read_byte_counted == nullptr) return -4;
    return w->read_byte_counted(timeout_ms);
}

int console_read_byte(int timeout_ms) {
    if (const console_window* w = window.load()) return w->read_byte(timeout_ms);
    if (drop_requested.exchange(0)) in_pos = in_end = 0;
    if (in_pos < in_end) return in_buf[in_pos++];
    // A Ctrl-C key comes after what was typed before it.
    for (int k = ctrl_c_keys.load(); k > 0; k = ctrl_c_keys.load())
        if (ctrl_c_keys.compare_exchange_weak(k, k - 1)) return 3;
    struct pollfd pfd {
        STDIN_FILENO, POLLIN, 0
    };
    int r = ::poll(&pfd, 1, timeout_ms);
    if (r < 0) return errno == EINTR ? -3 : -2;
    if (r == 0) return -1;
    ssize_t n = ::read(STDIN_FILENO, in_buf, sizeof in_buf);
    if (n > 0) {
        in_pos = 1;
        in_end = size_t(n);
        return in_buf[0];
    }
    if (n < 0 && errno == EINTR) return -3;
    return -2;
}

void console_drop_input() {
    if (const console_window* w = window.load()) {
        w->drop_input();
        return;
    }
    in_pos = in_end = 0;
    ctrl_c_keys.store(0);
    if (is_tty) tcflush(STDIN_FILENO, TCIFLUSH);
}

void console_drop_input_async() {
    // The window drops its own type-ahead when the job takes its Ctrl-C.
    if (window.load() != nullptr) return;
    // Lines piped in are data, never type-ahead.
    if (!is_tty) return;
    drop_requested.store(1);
    ctrl_c_keys.store(0);
    if (is_tty) tcflush(STDIN_FILENO, TCIFLUSH);
}

void console_push_ctrl_c() {
    if (window.load() != nullptr) {
        if (window_ctrl_c_pending) window_ctrl_c_is_key = true;
        return;
    }
    // A signal to a process reading a pipe is no key.
    if (is_tty) ctrl_c_keys.fetch_add(1);
}

void console_wait_key() {
    if (!is_tty) return;
    (void)console_read_byte(-1);
}

void console_attach_window(const console_window* w) { window.store(w); }

void console_detach_window() {
    window.store(nullptr);
    if (inited) enter_raw_mode();
}

bool console_has_window() { return window.load() != nullptr; }

int console_window_interrupt() {
    window_ctrl_c_pending = true;
    window_ctrl_c_is_key = false;
    console_intr_fn fn = intr_fn;
    if (fn) fn();
    else window_ctrl_c_is_key = true;
    window_ctrl_c_pending = false;
    return window_ctrl_c_is_key ? 1 : 0;
}

void console_window_hang_up() {
    console_intr_fn fn = hangup_fn;
    if (fn) fn();
}

void console_set_interrupt_handler(console_intr_fn fn) { intr_fn = fn; }

void console_set_hangup_handler(console_intr_fn fn) { hangup_fn = fn; }

}  // namespace zvk
