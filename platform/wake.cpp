// The wake-up flag and pipe on POSIX.
#include "platform/wake.h"

#include <atomic>
#include <fcntl.h>
#include <poll.h>

#include <vector>
#include <unistd.h>

namespace zvk {

// Lets one thread sleep in poll() while others wake it, by pairing a flag with a pipe. wake_post
// sets the flag and writes a byte; the waits watch the pipe's read end, and wake_take clears the
// flag and empties the pipe. The pipe's ends and the flag are shared by all these functions.
void (*wake_idle_hook)() = nullptr;

namespace {
// Made by the first wait; a post before then only sets the flag.
int wake_pipe[2] = {-1, -1};
std::atomic<int> posted{0};

void ensure_pipe() {
    if (wake_pipe[0] >= 0) return;
    if (pipe(wake_pipe) == 0) {
        // Non-blocking reads let drain_pipe stop at an empty pipe, and non-blocking writes keep
        // wake_post from stalling on a full one.
        for (int fd : wake_pipe) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
}

void drain_pipe() {
    char buf[64];
    while (wake_pipe[0] >= 0 && read(wake_pipe[0], buf, sizeof buf) > 0) {}
}

void poll_pipe(int timeout_ms) {
    struct pollfd pfd {
        wake_pipe[0], POLLIN, 0
    };
    ::poll(&pfd, 1, timeout_ms);
}
}  // namespace

void wake_post() {
    // Set before the byte is written, so a thread woken by the byte finds the flag already set.
    posted.store(1);
    if (wake_pipe[1] >= 0) {
        char c = 1;
        ssize_t r = write(wake_pipe[1], &c, 1);
        (void)r;
    }
}

bool wake_take() {
    ensure_pipe();
    if (!posted.exchange(0)) return false;
    drain_pipe();
    return true;
}

void wake_poll(int timeout_ms) {
    ensure_pipe();
    poll_pipe(timeout_ms);
}

int wake_poll_fd(int fd, int events, int timeout_ms) {
    ensure_pipe();
    short want = short(((events & 1) ? POLLIN : 0) | ((events & 2) ? POLLOUT : 0));
    struct pollfd pfd[2] = {{wake_pipe[0], POLLIN, 0}, {fd, want, 0}};
    if (::poll(pfd, fd >= 0 ? 2 : 1, timeout_ms) <= 0 || fd < 0) return 0;
    int ready = 0;
    if (pfd[1].revents & (POLLIN | POLLERR | POLLHUP)) ready |= 1;
    if (pfd[1].revents & (POLLOUT | POLLERR | POLLHUP)) ready |= 2;
    // Error or hang-up widens the mask to both bits: with events 1, a hang-up returns 3, while
    // plain readability returns 1.
    return ready & (events | ((pfd[1].revents & (POLLERR | POLLHUP)) ? 3 : 0));
}

int wake_poll_readable(const int* fds, int n, int timeout_ms) {
    ensure_pipe();
    std::vector<pollfd> pfd;
    pfd.reserve(size_t(n > 0 ? n : 0) + 1);
    pfd.push_back({wake_pipe[0], POLLIN, 0});
    for (int i = 0; i < n; ++i) pfd.push_back({fds[i], POLLIN, 0});
    if (::poll(pfd.data(), nfds_t(pfd.size()), timeout_ms) <= 0) return -1;
    // Slot 0 is the pipe, hence the offset of one.
    for (int i = 0; i < n; ++i)
        if (fds[i] >= 0 && (pfd[size_t(i) + 1].revents & (POLLIN | POLLERR | POLLHUP))) return i;
    return -1;
}

int wake_timed_wait(int seconds, volatile int* stop) {
    if (seconds <= 0) return 0;
    ensure_pipe();
    int left = seconds;
    while (left > 0 && !(stop && *stop)) {
        // One-second steps, each cut short when the stop word changes.
        for (int t = 0; t < 10 && !(stop && *stop); ++t) {
            poll_pipe(100);
            drain_pipe();
            wake_idle();
        }
        // Only a second that ends without a stop is counted: from 3, a stop during the second one
        // returns 2.
        if (!(stop && *stop)) --left;
    }
    return left;
}

}  // namespace zvk
