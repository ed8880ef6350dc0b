// The report of an external function that ends the job with a fatal
// signal.  A called library runs in the job's own process: a fault in it
// cannot be recovered, but the job must not vanish without a word.  While a
// CrashScope lives, a fatal signal on its thread writes one line naming the
// package, the entry and the signal to standard error and to the host's
// system log, then ends the process by the signal as before.  A signal that
// arrives outside every scope goes to whatever handled it before.
#include "engine/xcall/xcall.h"

#include <csignal>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <syslog.h>
#include <unistd.h>

#include "platform/host_memory.h"

namespace zvk {

namespace {

thread_local const CrashScope* t_active = nullptr;

constexpr int kFatal[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS};
constexpr size_t kFatalCount = sizeof kFatal / sizeof kFatal[0];
struct sigaction g_previous[kFatalCount];

const char* signal_name(int sig) {
    switch (sig) {
    case SIGSEGV: return "SIGSEGV (invalid memory reference)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGFPE: return "SIGFPE (arithmetic fault)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGABRT: return "SIGABRT (abort)";
    case SIGSYS: return "SIGSYS (bad system call)";
    default: return "a fatal signal";
    }
}

// Appends to a fixed buffer; only calls that are safe in a signal handler.
struct Line {
    char text[512];
    size_t len = 0;
    void add(const char* s, size_t n) {
        if (n > sizeof text - 1 - len) n = sizeof text - 1 - len;
        std::memcpy(text + len, s, n);
        len += n;
    }
    void add(const char* s) { add(s, std::strlen(s)); }
    void add_number(int v) {
        char digits[12];
        size_t n = 0;
        unsigned u = v < 0 ? 0u - unsigned(v) : unsigned(v);
        do digits[n++] = char('0' + u % 10); while ((u /= 10) != 0 && n < sizeof digits);
        if (v < 0) add("-", 1);
        while (n) add(&digits[--n], 1);
    }
};

void end_by_signal(int sig, siginfo_t* info, void* context) {
    const CrashScope* call = t_active;
    size_t i = 0;
    while (i < kFatalCount && kFatal[i] != sig) ++i;
    if (!call) {
        // Not inside an external function: what handled it before goes on.
        if (i < kFatalCount) {
            const struct sigaction& old = g_previous[i];
            if (old.sa_flags & SA_SIGINFO) {
                if (old.sa_sigaction) return old.sa_sigaction(sig, info, context);
            } else if (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN) {
                return old.sa_handler(sig);
            }
        }
        signal(sig, SIG_DFL);
        raise(sig);
        return;
    }
    t_active = nullptr;
    Line line;
    line.add("\nThe external function ");
    line.add(call->package.data(), call->package.size());
    line.add(".");
    line.add(call->entry.data(), call->entry.size());
    line.add(" ended the job with signal ");
    line.add_number(sig);
    line.add(", ");
    line.add(signal_name(sig));
    line.add(" (process ");
    line.add_number(int(getpid()));
    line.add(")\n");
    ssize_t ignored = write(STDERR_FILENO, line.text, line.len);
    (void)ignored;
    // The process ends in any case: the log entry is worth the small risk
    // that the fault lay inside the logger itself.
    line.text[line.len - 1] = 0;
    syslog(LOG_USER | LOG_CRIT, "zvk: %s", line.text + 1);
    signal(sig, SIG_DFL);
    raise(sig);
}

// An alternate stack for the handler, so that a call that overflows the
// stack it runs on is still reported.  A thread that has one keeps it.
void ensure_signal_stack() {
    thread_local bool done = false;
    if (done) return;
    done = true;
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
    constexpr size_t kStack = 64 * 1024;
    stack_t alt{};
    // Pages of its own, touched only when a signal comes: from the heap it
    // would grow the heap by its size for a stack that is mostly never used.
    alt.ss_sp = host_alloc_zeroed(kStack);   // lives as long as the thread
    if (!alt.ss_sp) return;
    alt.ss_size = kStack;
    sigaltstack(&alt, nullptr);
}

void install_handlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (size_t i = 0; i < kFatalCount; ++i) {
            struct sigaction sa {};
            sa.sa_sigaction = end_by_signal;
            sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
            sigemptyset(&sa.sa_mask);
            sigaction(kFatal[i], &sa, &g_previous[i]);
        }
    });
}

}  // namespace

CrashScope::CrashScope(std::string_view package_name, std::string_view entry_name)
    : package(package_name), entry(entry_name), outer(t_active) {
    install_handlers();
    ensure_signal_stack();
    t_active = this;
}

CrashScope::~CrashScope() { t_active = outer; }

}  // namespace zvk
