#include "platform/host_process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <string>
#include <sys/wait.h>
#include <ctime>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/host.h"

extern char** environ;

namespace zvk {

namespace {
// Children that were not waited for are collected here, so that they do
// not stay behind as zombies.
void reap_finished() {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

void nap_us(long us) {
    struct timespec ts {
        us / 1000000, (us % 1000000) * 1000
    };
    nanosleep(&ts, nullptr);  // a signal cuts it short: the caller looks again
}

// The processes below `root` (children, their children ...), read from
// /proc; a shell command's programs are there while its shell waits.
std::vector<pid_t> descendants(pid_t root) {
    std::vector<std::pair<pid_t, pid_t>> links;  // (pid, parent)
    if (DIR* d = opendir("/proc")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
            std::string path = std::string("/proc/") + e->d_name + "/stat";
            FILE* f = std::fopen(path.c_str(), "r");
            if (!f) continue;
            char buf[512];
            size_t n = std::fread(buf, 1, sizeof buf - 1, f);
            std::fclose(f);
            buf[n] = 0;
            // pid (name) state ppid ...: the name may hold blanks and ")".
            const char* close = std::strrchr(buf, ')');
            int ppid = 0;
            if (close && std::sscanf(close + 1, " %*c %d", &ppid) == 1)
                links.emplace_back(pid_t(std::atoi(buf)), pid_t(ppid));
        }
        closedir(d);
    }
    std::vector<pid_t> out;
    std::vector<pid_t> todo{root};
    while (!todo.empty()) {
        pid_t p = todo.back();
        todo.pop_back();
        for (const auto& l : links) {
            if (l.second == p) {
                out.push_back(l.first);
                todo.push_back(l.first);
            }
        }
    }
    return out;
}

// Ends a child whose wait was stopped, with the programs it started:
// SIGTERM, then SIGKILL when the child is still there after a second; it
// is collected either way.
void end_child(pid_t pid) {
    // The child first: a shell whose program ended before it would go on
    // with its next command.
    std::vector<pid_t> below = descendants(pid);
    kill(pid, SIGTERM);
    for (pid_t p : below) kill(p, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        pid_t w = waitpid(pid, nullptr, WNOHANG);
        if (w == pid || (w < 0 && errno != EINTR)) return;
        nap_us(10000);
    }
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Waits for the child's end; false when `stop` became non-zero first.
// Without a stop word or a service the wait blocks; with one it polls,
// with naps that grow to 50 ms, so that a stop request set by a signal
// handler just before a blocking call could start is never missed, and
// the service runs between the naps.
bool wait_child(pid_t pid, int* status, const volatile int* stop, void (*serve)()) {
    long nap = 1000;
    const bool polls = stop != nullptr || serve != nullptr;
    for (;;) {
        pid_t w = waitpid(pid, status, polls ? WNOHANG : 0);
        if (w == pid) return true;
        if (w < 0 && errno != EINTR) {
            *status = -1;
            return true;
        }
        if (stop && *stop) return false;
        if (serve) serve();
        if (w == 0) {
            nap_us(nap);
            if (nap < 50000) nap *= 2;
        }
    }
}
}  // namespace

int host_run(const char* command, bool shell, bool wait, int* err, bool detached, const volatile int* stop,
             bool end_on_stop, void (*serve)()) {
    *err = 0;
    reap_finished();
    std::vector<std::string> words;
    if (shell) {
        words = {"/bin/sh", "-c", command};
    } else {
        const char* p = command;
        while (*p) {
            while (*p == ' ' || *p == '\t') ++p;
            const char* start = p;
            while (*p && *p != ' ' && *p != '\t') ++p;
            if (p > start) words.emplace_back(start, size_t(p - start));
        }
        if (words.empty()) return 0;
    }
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    // A program that is waited for shares the terminal: it gets the
    // terminal's normal mode for the time it runs.
    if (wait) console_suspend();
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
    if (detached) {
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    pid_t pid;
    int rc = shell ? posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ)
                   : posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        if (wait) console_resume();
        *err = int(host_error_from_errno(rc));
        return -1;
    }
    if (!wait) return int(pid);
    int status = 0;
    if (!wait_child(pid, &status, stop, serve)) {
        if (end_on_stop) end_child(pid);
        console_resume();
        return kHostRunStopped;
    }
    console_resume();
    if (status == -1) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

int host_spawn_fed(const char* command, const char* input, size_t n, int* err) {
    *err = 0;
    reap_finished();
    std::vector<std::string> words;
    for (const char* p = command; *p;) {
        while (*p == ' ' || *p == '\t') ++p;
        const char* start = p;
        while (*p && *p != ' ' && *p != '\t') ++p;
        if (p > start) words.emplace_back(start, size_t(p - start));
    }
    // The input goes into the pipe before the program starts reading: it
    // must fit the pipe's buffer.
    if (words.empty() || n > 4096) {
        *err = int(host_error_from_errno(EINVAL));
        return -1;
    }
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *err = int(host_error_from_errno(errno));
        return -1;
    }
    // Written while this process still holds the reading end: no broken
    // pipe, whenever the program ends.
    size_t done = 0;
    while (done < n) {
        ssize_t w = write(fds[1], input + done, n - done);
        if (w > 0) {
            done += size_t(w);
        } else if (!(w < 0 && errno == EINTR)) {
            break;
        }
    }
    close(fds[1]);
    if (done < n) {
        close(fds[0]);
        *err = int(host_error_from_errno(EPIPE));
        return -1;
    }
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(fds[0]);
    if (rc != 0) {
        *err = int(host_error_from_errno(rc));
        return -1;
    }
    return int(pid);
}

int host_pid() { return int(getpid()); }

bool host_pid_alive(int pid) {
    if (pid < 1) return false;
    // EPERM: it exists but belongs to another user.
    return kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

size_t host_stack_limit() {
    struct rlimit rl;
    if (getrlimit(RLIMIT_STACK, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return 0;
    return size_t(rl.rlim_cur);
}

}  // namespace zvk
