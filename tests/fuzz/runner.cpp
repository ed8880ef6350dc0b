// Starting the system under test and judging how it ended.
#include "tests/fuzz/runner.h"

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace zvk::fuzz {

namespace {

// Keeps the end of the file, and marks a cut with "..." in front, so the result can be three
// characters longer than `limit`. A file that cannot be opened reads as empty.
std::string slurp(const std::string& path, size_t limit) {
    std::ifstream in(path, std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (s.size() > limit) s = "..." + s.substr(s.size() - limit);
    return s;
}

// The monotonic clock keeps a change of the host's date from shortening or stretching a time
// limit.
double now_seconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The first sanitizer finding in `err`, as its kind ("" when none).
std::string sanitizer_kind(const std::string& err) {
    static const char* const kMarks[] = {
        "ERROR: AddressSanitizer: ", "ERROR: LeakSanitizer: ", "ERROR: UndefinedBehaviorSanitizer: ",
        "WARNING: AddressSanitizer: "};
    // Position of the earliest mark so far: the finding that comes first in the text wins,
    // whatever the order of kMarks.
    size_t best = std::string::npos;
    std::string kind;
    for (const char* mark : kMarks) {
        size_t at = err.find(mark);
        if (at == std::string::npos || at >= best) continue;
        best = at;
        // The kind runs from the sanitizer's name to the next blank after the mark: "ERROR:
        // AddressSanitizer: heap-use-after-free on address" gives "AddressSanitizer:
        // heap-use-after-free".
        size_t start = at + std::strlen("ERROR: ");
        if (mark[0] == 'W') start = at + std::strlen("WARNING: ");
        size_t end = err.find_first_of(" \n", at + std::strlen(mark));
        kind = err.substr(start, end - start);
    }
    size_t ub = err.find(": runtime error: ");
    if (ub != std::string::npos && ub < best) kind = "runtime error";
    return kind;
}

const char* signal_name(int sig) {
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGKILL: return "SIGKILL";
    case SIGTRAP: return "SIGTRAP";
    default: return "signal";
    }
}

}  // namespace

// `argv` must not be empty, and `dir` must be absolute: the child opens the output files after its
// chdir, while the parent reads them from its own directory.
Outcome run_process(const std::vector<std::string>& argv, const std::string& dir, const std::string& input,
                    double timeout_seconds) {
    Outcome o;
    std::string out_path = dir + "/stdout.txt", err_path = dir + "/stderr.txt";
    pid_t pid = fork();
    if (pid < 0) {
        o.verdict = Verdict::no_start;
        o.kind = "fork failed";
        return o;
    }
    if (pid == 0) {
        // A process group of its own lets the parent end the child and what it started with one
        // kill(-pid).
        setpgid(0, 0);
        // _exit keeps the child from flushing stdio buffers copied from the parent. 125 and 126
        // tell the parent that the program did not start.
        if (chdir(dir.c_str()) != 0) _exit(125);
        int in = open(input.c_str(), O_RDONLY);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) _exit(125);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // Sanitizers report and end the process at the first finding; leaks
        // at exit are not what this harness looks for.
        setenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=0:halt_on_error=1", 0);
        setenv("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1", 0);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(126);
    }
    double deadline = now_seconds() + timeout_seconds;
    int status = 0;
    bool timed_out = false;
    // Polls every 2 ms instead of blocking, so that the deadline is checked while the child runs.
    for (;;) {
        pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid) break;
        if (now_seconds() > deadline) {
            kill(-pid, SIGKILL);
            // The group may not exist yet if the child has not reached setpgid, so the child is
            // also killed by its own number. The wait after it reaps the child.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            timed_out = true;
            break;
        }
        timespec pause{0, 2'000'000};
        nanosleep(&pause, nullptr);
    }
    // Anything it started is ended with it.
    kill(-pid, SIGKILL);
    std::string err = slurp(err_path, 200000);
    // Comes before the signal check, which would otherwise report the SIGKILL sent above as the
    // program's own end.
    if (timed_out) {
        o.verdict = Verdict::hang;
        o.kind = "timeout";
        o.report = "--- last output:\n" + slurp(out_path, 1500);
        return o;
    }
    if (WIFEXITED(status) && (WEXITSTATUS(status) == 125 || WEXITSTATUS(status) == 126)) {
        o.verdict = Verdict::no_start;
        o.kind = "cannot run " + argv[0];
        return o;
    }
    // Judged before the signal, because a sanitizer's kind names the fault more closely than the
    // signal that may follow it.
    std::string san = sanitizer_kind(err);
    if (!san.empty()) {
        o.verdict = Verdict::sanitizer;
        o.kind = san;
        size_t at = err.find("==ERROR");
        if (at == std::string::npos) at = err.find(": runtime error: ");
        if (at == std::string::npos) at = 0;
        // Up to 300 bytes of context come first: a mark at 1000 starts the report at 700, one at
        // 200 starts it at 0.
        o.report = err.substr(at > 300 ? at - 300 : 0, 6000);
        return o;
    }
    if (WIFSIGNALED(status)) {
        o.verdict = Verdict::signal;
        o.kind = signal_name(WTERMSIG(status));
        o.report =
            "--- last output:\n" + slurp(out_path, 1500) + "\n--- error output:\n" + err.substr(0, 3000);
    }
    return o;
}

bool write_lines(const std::string& path, const std::vector<std::string>& lines) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const std::string& l : lines) out << l << '\n';
    return bool(out);
}

std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string l;
    while (std::getline(in, l)) lines.push_back(l);
    return lines;
}

// False when the source cannot be opened, and also when it is empty, since inserting no characters
// sets the fail bit of `out`.
bool copy_file(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    return bool(in) && bool(out);
}

}  // namespace zvk::fuzz
