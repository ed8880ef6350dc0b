#include "platform/host_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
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
}  // namespace

int host_run(const char* command, bool shell, bool wait, int* err, bool detached) {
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
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    console_resume();
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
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
